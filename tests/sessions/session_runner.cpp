// Runs the built program on the scripted sessions of this folder and
// compares what it writes, its exit status and the data file with the script.
// A session file with mistakes fails as one test named after the file, with
// each mistake's file and line; the other files' sessions still run.
//
// A session file holds sessions in UTF-8 text; see README.md beside it for the
// format and session_parser.h for how it is read.
#include "session_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using scripted::data_file;
using scripted::file_kind;
using scripted::session;

namespace scripted {

// Name the session, or the file, in gtest's messages instead of dumping its bytes.
void PrintTo(const session& script, std::ostream* out)
{
    *out << script.where;
}

void PrintTo(const session_file& file, std::ostream* out)
{
    *out << file.name << ".txt";
}

}  // namespace scripted

namespace {

std::vector<std::string> program_command;  // the program, after any runner (wine)
bool windows_program = false;

// The one place that says which sessions need what only POSIX systems have: a
// UTF-8 locale (a Windows program sees redirected streams as GBK bytes), a
// file-size limit, a device to write to and a FIFO.
bool needs_posix(const session& script)
{
    auto is_fifo = [](const data_file& file) { return file.kind == file_kind::fifo; };
    auto has_fifo = [&](const std::map<std::string, data_file>& files) {
        return std::any_of(files.begin(), files.end(), [&](const auto& named) { return is_fifo(named.second); });
    };
    return !script.posix_only.empty() || script.utf8 || script.file_size_limit > 0 || !script.output_to.empty() ||
           is_fifo(script.before) ||
           is_fifo(script.after) || has_fifo(script.others_before) || has_fifo(script.others_after);
}

// ---- the session files ------------------------------------------------------

const std::vector<scripted::session_file>& session_files()
{
    static const std::vector<scripted::session_file> files = [] {
        try {
            return scripted::load_session_files(SESSIONS_DIR);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "cannot read the sessions: %s\n", error.what());
            std::exit(2);
        }
    }();
    return files;
}

std::vector<session> runnable_sessions()
{
    std::vector<session> sessions;
    for (const scripted::session_file& file : session_files()) {
        if (file.errors.empty()) sessions.insert(sessions.end(), file.sessions.begin(), file.sessions.end());
    }
    return sessions;
}

std::vector<scripted::session_file> broken_files()
{
    std::vector<scripted::session_file> broken;
    std::copy_if(session_files().begin(), session_files().end(), std::back_inserter(broken),
                 [](const scripted::session_file& file) { return !file.errors.empty(); });
    return broken;
}

// ---- running the program ----------------------------------------------------

struct run_result {
    std::string out;
    std::string err;
    int status = -1;
    bool timed_out = false;
};

double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Arguments and file names as the program meets them: in the locale's encoding
// on POSIX; under wine, UTF-8 in a UTF-8 locale, which wine turns into the
// UTF-16 a Windows program reads (in the C locale it cannot).
std::string platform_text(const std::string& text, const session& script)
{
    return scripted::encode(text, script.utf8 || windows_program, script.where);
}

std::string program_locale(const session& script)
{
    return windows_program && !script.arguments.empty() ? "C.UTF-8" : script.locale;
}

// The runner if any, the program and the session's arguments.
std::vector<std::string> command_line(const session& script)
{
    std::vector<std::string> words = program_command;
    for (const std::string& word : script.arguments) words.push_back(platform_text(word, script));
    return words;
}

[[noreturn]] void run_child(const std::string& dir, const session& script, const std::vector<std::string>& words,
                            int in, int out, int err)
{
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("LC_ALL", program_locale(script).c_str(), 1);
    if (script.file_size_limit > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(script.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    dup2(in, 0);
    dup2(script.output_to.empty() ? out : open(script.output_to.c_str(), O_WRONLY), 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// A started program and our ends of its pipes (-1 once closed).
struct child_process {
    pid_t pid = -1;
    int to_child = -1;
    int from_child[2] = {-1, -1};  // standard output, standard error
};

child_process start_program(const std::string& dir, const session& script)
{
    std::vector<std::string> words = command_line(script);  // before the fork: it may throw
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    child_process child;
    child.pid = fork();
    if (child.pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child.pid == 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        run_child(dir, script, words, in[0], out[1], err[1]);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    child.to_child = in[1];
    child.from_child[0] = out[0];
    child.from_child[1] = err[0];
    return child;
}

void close_pipe(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// Types the input and gathers both outputs until the program closes them; gives
// up after a while so that a program that hangs fails the test instead of
// stopping the suite.
void exchange(child_process& child, const std::string& input, run_result& result)
{
    std::size_t sent = 0;
    if (input.empty()) close_pipe(child.to_child);
    std::string* sinks[2] = {&result.out, &result.err};
    const double deadline = seconds_now() + 60;
    while (child.from_child[0] >= 0 || child.from_child[1] >= 0) {
        double left = deadline - seconds_now();
        if (left <= 0) {
            result.timed_out = true;
            kill(child.pid, SIGKILL);
            return;
        }
        pollfd watched[3] = {
            {child.from_child[0], POLLIN, 0}, {child.from_child[1], POLLIN, 0}, {child.to_child, POLLOUT, 0}};
        poll(watched, 3, static_cast<int>(left * 1000) + 1);
        for (int i = 0; i < 2; ++i) {
            if (watched[i].revents == 0) continue;
            char chunk[65536];
            ssize_t got = read(child.from_child[i], chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close_pipe(child.from_child[i]);
            }
        }
        if (child.to_child >= 0 && watched[2].revents != 0) {
            ssize_t put = write(child.to_child, input.data() + sent, input.size() - sent);
            if (put > 0) sent += static_cast<std::size_t>(put);
            if (put < 0 || sent == input.size()) close_pipe(child.to_child);
        }
    }
}

// Runs the program in dir with the session's input.
run_result run_program(const std::string& dir, const session& script)
{
    child_process child = start_program(dir, script);
    run_result result;
    exchange(child, script.input, result);
    for (int* fd : {&child.to_child, &child.from_child[0], &child.from_child[1]}) close_pipe(*fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// ---- the files around it ----------------------------------------------------

// A temporary folder to run a session in, on a small tmpfs when the session
// asks for one; unmounted and removed however the test ends, a timeout included.
class session_folder {
public:
    session_folder()
    {
        char name[] = "/tmp/student-info-session-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = name;
    }

    ~session_folder()
    {
        // Detached, so that the mount goes even should something still use it.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    session_folder(const session_folder&) = delete;
    session_folder& operator=(const session_folder&) = delete;

    // Mounts a tmpfs of size bytes on the folder; empty, or why it cannot.
    std::string mount_tmpfs(long size)
    {
        std::string options = "size=" + std::to_string(size);
        if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::strerror(errno);
        mounted_ = true;
        return "";
    }

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

fs::path data_file_path(const fs::path& dir, const session& script)
{
    return dir / platform_text(script.data_file_name, script);
}

void lay_data_file(const fs::path& path, const data_file& file)
{
    switch (file.kind) {
    case file_kind::none: break;
    case file_kind::bytes: std::ofstream(path, std::ios::binary) << file.bytes; break;
    case file_kind::directory: fs::create_directory(path); break;
    case file_kind::link_to_directory:
        fs::create_directory(path.parent_path() / "folder");
        fs::create_directory_symlink("folder", path);
        break;
    case file_kind::fifo:
        if (mkfifo(path.c_str(), 0644) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
        break;
    }
}

data_file read_data_file(const fs::path& path)
{
    data_file file;
    // A FIFO is told before anything opens it: opening one that has no writer waits.
    if (fs::is_symlink(path)) {
        file.kind = file_kind::link_to_directory;
    } else if (fs::is_fifo(path)) {
        file.kind = file_kind::fifo;
    } else if (fs::is_directory(path)) {
        file.kind = file_kind::directory;
    } else if (fs::exists(path)) {
        file.kind = file_kind::bytes;
        std::ifstream in(path, std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return file;
}

// ---- reporting --------------------------------------------------------------

std::string shown(const std::string& bytes, bool utf8)
{
    return utf8 ? bytes : scripted::convert(bytes, "UTF-8", "GB18030");
}

// Where two outputs part, with the lines around it, readable.
std::string first_difference(const std::string& expected, const std::string& actual, bool utf8)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    auto excerpt = [&](const std::string& text) {
        std::size_t from = std::min(line_start, text.size());
        return shown(text.substr(from, std::min<std::size_t>(300, text.size() - from)), utf8);
    };
    return "outputs part at byte " + std::to_string(at) + "\n--- expected from there:\n" +
           excerpt(expected) + "\n--- actual from there:\n" + excerpt(actual);
}

// Whether actual is expected, where each \x01 in expected stands for any text
// within a line (the system's wording of an error, which differs by platform
// and language). The program never writes that byte itself.
bool matches(const std::string& expected, const std::string& actual)
{
    std::size_t wildcard = expected.find('\x01');
    if (wildcard == std::string::npos) return expected == actual;
    if (actual.compare(0, wildcard, expected, 0, wildcard) != 0) return false;
    std::string rest = expected.substr(wildcard + 1);
    for (std::size_t at = wildcard; at <= actual.size(); ++at) {
        if (matches(rest, actual.substr(at))) return true;
        if (at < actual.size() && actual[at] == '\n') break;
    }
    return false;
}

std::string describe(const data_file& file)
{
    switch (file.kind) {
    case file_kind::none: return "no file";
    case file_kind::directory: return "a directory";
    case file_kind::link_to_directory: return "a link to a directory";
    case file_kind::fifo: return "a FIFO";
    case file_kind::bytes: break;
    }
    return std::to_string(file.bytes.size()) + " bytes";
}

void expect_streams(const session& script, const run_result& result)
{
    EXPECT_EQ(result.status, script.exit_status);
    EXPECT_TRUE(matches(script.errors, result.err))
        << "standard error:\n" << first_difference(script.errors, result.err, script.utf8);
    EXPECT_TRUE(matches(script.output, result.out)) << first_difference(script.output, result.out, script.utf8);
}

void expect_files(const session& script, const fs::path& dir)
{
    data_file expected_file = script.after_given ? script.after : script.before;
    data_file actual_file = read_data_file(data_file_path(dir, script));
    EXPECT_TRUE(actual_file.kind == expected_file.kind && actual_file.bytes == expected_file.bytes)
        << "1.txt: expected " << describe(expected_file) << ", found " << describe(actual_file)
        << (actual_file.kind == file_kind::bytes && expected_file.kind == file_kind::bytes
                ? "\n" + first_difference(expected_file.bytes, actual_file.bytes, false)
                : "");
    for (const auto& [name, expected] : script.others_after) {
        data_file found = read_data_file(dir / platform_text(name, script));
        EXPECT_TRUE(found.kind == expected.kind && found.bytes == expected.bytes)
            << name << ": expected " << describe(expected) << ", found " << describe(found);
    }
}

// ---- the tests --------------------------------------------------------------

class scripted_session : public testing::TestWithParam<session> {};

TEST_P(scripted_session, runs_as_scripted)
{
    const session& script = GetParam();
    SCOPED_TRACE(script.where);
    if (windows_program && needs_posix(script)) GTEST_SKIP() << "needs a POSIX system";
    session_folder folder;
    if (script.filesystem_size > 0) {
        std::string refused = folder.mount_tmpfs(script.filesystem_size);
        if (!refused.empty()) GTEST_SKIP() << "cannot mount a small filesystem here: " << refused;
    }
    const fs::path& dir = folder.path();
    lay_data_file(data_file_path(dir, script), script.before);
    for (const auto& [name, file] : script.others_before) lay_data_file(dir / platform_text(name, script), file);

    run_result result = run_program(dir.string(), script);

    ASSERT_FALSE(result.timed_out) << "the program did not end by itself";
    expect_streams(script, result);
    expect_files(script, dir);
}

INSTANTIATE_TEST_SUITE_P(, scripted_session, testing::ValuesIn(runnable_sessions()),
                         [](const testing::TestParamInfo<session>& p) { return p.param.name; });

// A file with mistakes, one failure each; its sessions are not run.
class session_file_reading : public testing::TestWithParam<scripted::session_file> {};

TEST_P(session_file_reading, finds_no_mistakes)
{
    for (const std::string& error : GetParam().errors) ADD_FAILURE() << error;
}

std::string test_name(const std::string& file_name)
{
    std::string name = file_name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(, session_file_reading, testing::ValuesIn(broken_files()),
                         [](const testing::TestParamInfo<scripted::session_file>& p) { return test_name(p.param.name); });
// Usually no file is broken.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(session_file_reading);

}  // namespace

// Writes what each session types to a file of its name in dir: seeds for fuzzing.
int write_inputs(const fs::path& dir)
{
    std::vector<scripted::session_file> broken = broken_files();
    for (const scripted::session_file& file : broken) {
        for (const std::string& error : file.errors) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!broken.empty()) return 2;
    fs::create_directories(dir);
    for (const session& script : runnable_sessions()) {
        if (!script.utf8) std::ofstream(dir / script.name, std::ios::binary) << script.input;
    }
    return 0;
}

// Usage: session_tests [gtest flags] [--windows] [--program RUNNER... PROGRAM]
//        session_tests --write-inputs DIR
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    program_command = {STUDENT_INFO_PROGRAM};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--write-inputs" && i + 1 < argc) return write_inputs(argv[i + 1]);
        if (word == "--windows") {
            windows_program = true;
        } else if (word == "--program") {
            program_command.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    return RUN_ALL_TESTS();
}
