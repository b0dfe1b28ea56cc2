// Runs the built program on the scripted sessions of this folder and
// compares what it writes, its exit status and the data file with the script.
// A session file with mistakes fails as one test named after the file, with
// each mistake's file and line; the other files' sessions still run.
//
// A session file holds sessions in UTF-8 text; see README.md beside it for the
// format and session_parser.h for how it is read. The parts of a run:
// tested_program (the program and its platform), session_folder (the folder
// and the files in it), child_process (the run), comparisons (the checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "comparisons.h"
#include "session_folder.h"
#include "session_parser.h"
#include "tested_program.h"

namespace fs = std::filesystem;
using scripted::program_command;
using scripted::run_result;
using scripted::session;
using scripted::session_folder;
using scripted::windows_program;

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
    for (const auto& [name, file] : script.others_before) {
        lay_data_file(dir / platform_text(name, script), beside(file, data_file_path(dir, script)));
    }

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
