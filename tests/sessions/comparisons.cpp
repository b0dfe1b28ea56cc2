/*
 * Checks what a run left behind against the session script, through gtest expectations that do not
 * stop the test, so that one run can show several mismatches. expect_streams compares the exit
 * status and both streams, where the script may hold wildcards; expect_files compares kinds and
 * exact bytes. The comparison is made on raw bytes, and text is converted to UTF-8 only for the
 * messages.
 */
#include "comparisons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "session_folder.h"
#include "tested_program.h"

namespace fs = std::filesystem;

namespace scripted {

namespace {

std::string shown(const std::string& bytes, bool utf8)
{
    // convert puts a replacement mark for bytes it cannot read, so an excerpt cut inside a
    // character still prints.
    return utf8 ? bytes : scripted::convert(bytes, "UTF-8", "GB18030");
}

// Where two outputs part, with the lines around it, readable.
std::string first_difference(const std::string& expected, const std::string& actual, bool utf8)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Searching from at - 1 leaves out a line end at the very point of difference. For "ab\ncd"
    // against "ab\nce", at is 4, the line end found is at 2 and the excerpts start at 3, with "cd"
    // and "ce".
    std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    auto excerpt = [&](const std::string& text) {
        // line_start comes from expected and can lie beyond actual: with "\nx" against nothing it
        // is 1, and substr would throw.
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
    // Tries each length the wildcard could cover, from nothing up to the end of actual, and
    // matches the rest of expected from there.
    for (std::size_t at = wildcard; at <= actual.size(); ++at) {
        if (matches(rest, actual.substr(at))) return true;
        // The line end itself has been tried by now, so a wildcard may stop just before it but not
        // run across it.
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

}  // namespace

void expect_streams(const session& script, const run_result& result)
{
    EXPECT_EQ(result.status, script.exit_status);
    EXPECT_TRUE(matches(script.errors, result.err))
        << "standard error:\n" << first_difference(script.errors, result.err, script.utf8);
    EXPECT_TRUE(matches(script.output, result.out)) << first_difference(script.output, result.out, script.utf8);
}

void expect_files(const session& script, const fs::path& dir)
{
    // Without a "file after:" block the run is expected to leave the data file as it was.
    data_file expected_file = script.after_given ? script.after : script.before;
    data_file actual_file = read_data_file(data_file_path(dir, script));
    EXPECT_TRUE(actual_file.kind == expected_file.kind && actual_file.bytes == expected_file.bytes)
        << "1.txt: expected " << describe(expected_file) << ", found " << describe(actual_file)
        << (actual_file.kind == file_kind::bytes && expected_file.kind == file_kind::bytes
                ? "\n" + first_difference(expected_file.bytes, actual_file.bytes, false)
                : "");
    // Only files named in the script are looked at; another file left in dir goes unnoticed here.
    for (const auto& [name, expected] : script.others_after) {
        data_file found = read_data_file(dir / platform_text(name, script));
        data_file wanted = beside(expected, data_file_path(dir, script));
        EXPECT_TRUE(found.kind == wanted.kind && found.bytes == wanted.bytes)
            << name << ": expected " << describe(expected) << ", found " << describe(found);
    }
}

}  // namespace scripted
