// Runs the built program on the scripted sessions of the sessions folder and
// compares what it writes, its exit status and the data file with the script.
//
// A session file holds sessions in UTF-8 text; see sessions/README.md for the
// format. The texts are converted to GB18030 (the program's console encoding in
// the C locale) before they are sent or compared, except in sessions that run in
// a UTF-8 locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> program_command;  // the program, after any runner (wine)
bool windows_program = false;


// ---- text conversion -------------------------------------------------------

std::string convert(const std::string& text, const char* to, const char* from)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out;
    char* source = const_cast<char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char chunk[512];
        char* target = chunk;
        std::size_t room = sizeof chunk;
        std::size_t result = iconv(converter, &source, &left, &target, &room);
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // shown as U+FFFD when reporting
            ++source;
            --left;
        }
    }
    iconv_close(converter);
    return out;
}

std::string to_gb18030(const std::string& utf8)
{
    return convert(utf8, "GB18030", "UTF-8");
}

// ---- the session table ------------------------------------------------------

enum class file_kind { none, bytes, directory, link_to_directory };

struct data_file {
    file_kind kind = file_kind::none;
    std::string bytes;
};

struct session {
    std::string name;
    std::string where;  // file:line, for failure messages
    std::string locale = "C";  // LC_ALL for the program
    bool utf8 = false;         // the locale's codeset is UTF-8: texts are not converted
    std::string input;
    std::string output;
    std::string errors;  // standard error; \x01 stands for any text within a line
    std::vector<std::string> arguments;  // as written: UTF-8 text with escapes
    std::string data_file_name = "1.txt";  // likewise
    int exit_status = 0;
    data_file before;
    bool after_given = false;
    data_file after;
    // Other files beside the data file, by name: laid before the run, and
    // looked at after it when an after block names them.
    std::map<std::string, data_file> others_before, others_after;
    long file_size_limit = 0;
    std::string output_to;  // a file that standard output goes to instead of the test
    long filesystem_size = 0;  // run in a tmpfs of this many bytes
};

// The one place that says which sessions need what only POSIX systems have: a
// UTF-8 locale (a Windows program sees redirected streams as GBK bytes) and a
// file-size limit.
bool needs_posix(const session& script)
{
    return script.utf8 || script.file_size_limit > 0 || !script.output_to.empty();
}

// Names the session in gtest's messages instead of dumping its bytes.
void PrintTo(const session& script, std::ostream* out)
{
    *out << script.where;
}

std::map<std::string, std::vector<std::string>> macros;  // a macro's lines

[[noreturn]] void bad_script(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

// Expands {name} macros and {row f1 ... f8}; the result is still escaped text.
std::string expand(const std::string& line, const std::string& where)
{
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '{') {
            out += line[i++];
            continue;
        }
        std::size_t close = line.find('}', i);
        if (close == std::string::npos) bad_script(where, "unclosed {");
        std::string inside = line.substr(i + 1, close - i - 1);
        i = close + 1;
        if (inside.rfind("row ", 0) == 0) {
            std::istringstream fields(inside.substr(4));
            // The line's own end follows the last tab.
            const char* separators[] = {"\\t", "\\t", "\\t", "\\t", "\\t\\t", "\\t\\t", "\\t\\t", "\\t"};
            std::string field;
            for (const char* separator : separators) {
                if (!(fields >> field)) bad_script(where, "a row has eight fields");
                out += (field == "-" ? "" : field) + separator;
            }
        } else if (inside == "any") {
            out += "\\x01";
        } else if (inside == "blank") {
        } else {
            auto found = macros.find(inside);
            if (found == macros.end()) bad_script(where, "unknown macro {" + inside + "}");
            for (std::size_t n = 0; n < found->second.size(); ++n) {
                out += (n == 0 ? "" : "\\n") + expand(found->second[n], where);
            }
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns expanded text into bytes: escapes \t \r \n \e \\ \xHH (a raw byte, never
// converted); everything else is UTF-8 text, converted unless utf8.
std::string encode(const std::string& text, bool utf8, const std::string& where)
{
    std::string out, pending_text;
    auto flush_text = [&] {
        out += utf8 ? pending_text : to_gb18030(pending_text);
        pending_text.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            pending_text += text[i];
            continue;
        }
        if (++i == text.size()) bad_script(where, "a lone \\ ends the line");
        switch (text[i]) {
        case 't': pending_text += '\t'; break;
        case 'r': pending_text += '\r'; break;
        case 'n': pending_text += '\n'; break;
        case 'e': pending_text += '\x1b'; break;
        case '\\': pending_text += '\\'; break;
        case 'x': {
            int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
            if (low < 0) bad_script(where, "\\x takes two hex digits");
            flush_text();
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: bad_script(where, std::string("unknown escape \\") + text[i]);
        }
    }
    flush_text();
    return out;
}

// The bytes of lines: each line followed by a line end, unless {noeol} ends it;
// a line that starts with {repeat N} stands for N copies of the rest.
std::string encode_lines(const std::vector<std::string>& lines, bool utf8, const std::string& where)
{
    static const std::string no_line_end = "{noeol}", repeat = "{repeat ";
    std::string text;
    for (std::string line : lines) {
        int copies = 1;
        if (line.rfind(repeat, 0) == 0) {
            std::size_t close = line.find('}');
            copies = std::stoi(line.substr(repeat.size(), close - repeat.size()));
            line.erase(0, close + 1);
        }
        bool ends_line = line.size() < no_line_end.size() ||
                         line.compare(line.size() - no_line_end.size(), no_line_end.size(), no_line_end) != 0;
        if (!ends_line) line.erase(line.size() - no_line_end.size());
        std::string expanded = expand(line, where) + (ends_line ? "\\n" : "");
        for (int i = 0; i < copies; ++i) text += expanded;
    }
    return encode(text, utf8, where);
}

// One 160-byte record of eight zero-padded 20-byte GB18030 fields.
std::string encode_record(const std::string& fields_text, const std::string& where)
{
    std::istringstream fields(fields_text);
    std::string record, field;
    for (int i = 0; i < 8; ++i) {
        if (!(fields >> field)) bad_script(where, "a record has eight fields");
        std::string bytes = field == "-" ? "" : encode(field, false, where);
        if (bytes.size() > 20) bad_script(where, "a field holds 20 bytes (20: no terminator)");
        bytes.resize(20, '\0');
        record += bytes;
    }
    return record;
}

// A line that is only {NAME} stands for the macro's lines.
std::vector<std::string> expand_whole_lines(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        auto found = line.size() > 2 && line.front() == '{' && line.back() == '}'
                         ? macros.find(line.substr(1, line.size() - 2))
                         : macros.end();
        if (found == macros.end()) {
            out.push_back(line);
        } else {
            for (const std::string& inner : expand_whole_lines(found->second)) out.push_back(inner);
        }
    }
    return out;
}

data_file parse_file_block(const std::vector<std::string>& lines, const std::string& where)
{
    data_file file;
    std::vector<std::string> expanded;
    for (std::string line : expand_whole_lines(lines)) {
        int copies = 1;
        if (line.rfind("{repeat ", 0) == 0) {
            std::size_t close = line.find('}');
            copies = std::stoi(line.substr(8, close - 8));
            line.erase(0, close + 1);
        }
        expanded.insert(expanded.end(), static_cast<std::size_t>(copies), line);
    }
    for (const std::string& line : expanded) {
        if (line == "none") continue;
        if (line == "directory") {
            file.kind = file_kind::directory;
            continue;
        }
        if (line == "link to directory") {
            file.kind = file_kind::link_to_directory;
            continue;
        }
        file.kind = file_kind::bytes;
        if (line == "empty") continue;
        if (line.rfind("record ", 0) == 0) {
            file.bytes += encode_record(line.substr(7), where);
        } else if (line.rfind("bytes ", 0) == 0) {
            file.bytes += encode(line.substr(6), false, where);
        } else {
            bad_script(where, "unknown file line: " + line);
        }
    }
    return file;
}

bool is_identifier(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Reads the blocks of one file: "=== name" starts a session, "define name" ...
// "end" a macro; inside a session, "in:", "out:", "file before:", "file after:"
// start blocks and "key: value" lines set the rest.
void parse_file(const fs::path& path, std::vector<session>& sessions)
{
    std::ifstream in(path);
    std::string line;
    int number = 0;
    session* current = nullptr;
    std::string block;
    std::vector<std::string> lines;
    std::string block_where;
    auto end_block = [&] {
        if (current == nullptr || block.empty()) return;
        while (!lines.empty() && lines.back().empty()) lines.pop_back();  // the gap to what follows
        if (block == "in") current->input = encode_lines(lines, current->utf8, block_where);
        if (block == "out") current->output = encode_lines(lines, current->utf8, block_where);
        if (block == "err") current->errors = encode_lines(lines, current->utf8, block_where);
        if (block == "file before") current->before = parse_file_block(lines, block_where);
        if (block.rfind("other ", 0) == 0) {
            std::string name = block.substr(6, block.rfind(' ') - 6);
            auto& files = block.compare(block.size() - 6, 6, "before") == 0 ? current->others_before
                                                                             : current->others_after;
            files[name] = parse_file_block(lines, block_where);
        }
        if (block == "file after") {
            current->after = parse_file_block(lines, block_where);
            current->after_given = true;
        }
        block.clear();
        lines.clear();
    };
    while (std::getline(in, line)) {
        std::string where = path.filename().string() + ":" + std::to_string(++number);
        if (line.rfind("define ", 0) == 0) {
            end_block();
            current = nullptr;
            std::string name = line.substr(7);
            std::vector<std::string> body;
            while (std::getline(in, line) && line != "end") {
                ++number;
                body.push_back(line);
            }
            ++number;
            macros[name] = body;
            continue;
        }
        if (line.rfind("=== ", 0) == 0) {
            end_block();
            sessions.emplace_back();
            current = &sessions.back();
            current->name = line.substr(4);
            current->where = where;
            if (!is_identifier(current->name)) bad_script(where, "a session name is an identifier");
            current->name = path.stem().string() + "_" + current->name;  // unique across files
            continue;
        }
        if (current == nullptr || line.rfind('#', 0) == 0) continue;  // commentary
        bool other_file = line.rfind("file ", 0) == 0 && line.size() > 13 &&
                          (line.compare(line.size() - 8, 8, " before:") == 0 ||
                           line.compare(line.size() - 7, 7, " after:") == 0);
        if (other_file && line != "file before:" && line != "file after:") {
            end_block();
            block = "other " + line.substr(5, line.size() - 6);
            block_where = where;
            continue;
        }
        if (line == "in:" || line == "out:" || line == "err:" || line == "file before:" || line == "file after:") {
            end_block();
            block = line.substr(0, line.size() - 1);
            block_where = where;
            continue;
        }
        if (!block.empty()) {
            lines.push_back(line);
            continue;
        }
        if (line.empty()) continue;
        if (line.rfind("locale: ", 0) == 0) {
            current->locale = line.substr(8);
            std::string lower;
            for (char c : current->locale) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            current->utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
        } else if (line.rfind("args: ", 0) == 0) {
            std::istringstream words(line.substr(6));
            for (std::string word; words >> word;) current->arguments.push_back(word);
        } else if (line.rfind("data file: ", 0) == 0) {
            current->data_file_name = line.substr(11);
        } else if (line.rfind("output to: ", 0) == 0) {
            current->output_to = line.substr(11);
        } else if (line.rfind("exit: ", 0) == 0) {
            current->exit_status = std::stoi(line.substr(6));
        } else if (line.rfind("file size limit: ", 0) == 0) {
            current->file_size_limit = std::stol(line.substr(17));
        } else if (line.rfind("filesystem size: ", 0) == 0) {
            current->filesystem_size = std::stol(line.substr(17));
        } else {
            bad_script(where, "unknown line: " + line);
        }
    }
    end_block();
}

std::vector<session> load_sessions()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(SESSIONS_DIR)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    // Macros first, so that every file may use them.
    std::stable_partition(files.begin(), files.end(),
                          [](const fs::path& p) { return p.filename() == "macros.txt"; });
    std::vector<session> sessions;
    for (const fs::path& file : files) parse_file(file, sessions);
    return sessions;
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
    return encode(text, script.utf8 || windows_program, script.where);
}

std::string program_locale(const session& script)
{
    return windows_program && !script.arguments.empty() ? "C.UTF-8" : script.locale;
}

[[noreturn]] void run_child(const std::string& dir, const session& script, int in, int out, int err)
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
    std::vector<std::string> words = program_command;
    for (const std::string& word : script.arguments) words.push_back(platform_text(word, script));
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs the program in dir with the session's input; gives up after a while so
// that a program that hangs fails the test instead of stopping the suite.
run_result run_program(const std::string& dir, const session& script)
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    pid_t child = fork();
    if (child == 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        run_child(dir, script, in[0], out[1], err[1]);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    run_result result;
    std::size_t sent = 0;
    int to_child = in[1];
    if (script.input.empty()) {
        close(to_child);
        to_child = -1;
    }
    int from_child[2] = {out[0], err[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    const double deadline = seconds_now() + 60;
    while (from_child[0] >= 0 || from_child[1] >= 0) {
        double left = deadline - seconds_now();
        if (left <= 0) {
            result.timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd watched[3] = {{from_child[0], POLLIN, 0}, {from_child[1], POLLIN, 0}, {to_child, POLLOUT, 0}};
        poll(watched, 3, static_cast<int>(left * 1000) + 1);
        for (int i = 0; i < 2; ++i) {
            if (watched[i].revents == 0) continue;
            char chunk[65536];
            ssize_t got = read(from_child[i], chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(from_child[i]);
                from_child[i] = -1;
            }
        }
        if (to_child >= 0 && watched[2].revents != 0) {
            ssize_t put = write(to_child, script.input.data() + sent, script.input.size() - sent);
            if (put > 0) sent += static_cast<std::size_t>(put);
            if (put < 0 || sent == script.input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    for (int fd : {to_child, from_child[0], from_child[1]}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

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
    }
}

data_file read_data_file(const fs::path& path)
{
    data_file file;
    if (fs::is_symlink(path)) {
        file.kind = file_kind::link_to_directory;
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
    return utf8 ? bytes : convert(bytes, "UTF-8", "GB18030");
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
// within a line (the system's wording of an error, which differs by platform).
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
    case file_kind::bytes: break;
    }
    return std::to_string(file.bytes.size()) + " bytes";
}

// ---- the tests --------------------------------------------------------------

class scripted_session : public testing::TestWithParam<session> {};

TEST_P(scripted_session, runs_as_scripted)
{
    const session& script = GetParam();
    SCOPED_TRACE(script.where);
    if (windows_program && needs_posix(script)) GTEST_SKIP() << "needs a POSIX system";
    char dir_template[] = "/tmp/student-info-session-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    fs::path dir = dir_template;
    if (script.filesystem_size > 0) {
        std::string size = "size=" + std::to_string(script.filesystem_size);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            fs::remove(dir);
            GTEST_SKIP() << "cannot mount a small filesystem here: " << std::strerror(errno);
        }
    }
    fs::path data_path = data_file_path(dir, script);
    lay_data_file(data_path, script.before);
    for (const auto& [name, file] : script.others_before) lay_data_file(dir / platform_text(name, script), file);

    run_result result = run_program(dir.string(), script);

    ASSERT_FALSE(result.timed_out) << "the program did not end by itself";
    EXPECT_EQ(result.status, script.exit_status);
    EXPECT_TRUE(matches(script.errors, result.err))
        << "standard error:\n" << first_difference(script.errors, result.err, script.utf8);
    const std::string& actual = result.out;
    EXPECT_TRUE(actual == script.output) << first_difference(script.output, actual, script.utf8);
    data_file expected_file = script.after_given ? script.after : script.before;
    data_file actual_file = read_data_file(data_path);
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
    std::error_code ignored;
    if (script.filesystem_size > 0) {
        fs::remove_all(data_path, ignored);
        umount(dir.c_str());
    }
    fs::remove_all(dir, ignored);
}

std::vector<session> all_sessions()
{
    try {
        return load_sessions();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot read the sessions: %s\n", error.what());
        std::exit(2);
    }
}

INSTANTIATE_TEST_SUITE_P(, scripted_session, testing::ValuesIn(all_sessions()),
                         [](const testing::TestParamInfo<session>& p) { return p.param.name; });

}  // namespace

// Writes what each session types to a file of its name in dir: seeds for fuzzing.
int write_inputs(const fs::path& dir)
{
    fs::create_directories(dir);
    for (const session& script : all_sessions()) {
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
