// The command line read into a request: each action with its operands in
// their places, and the words that make no sense refused with one line on
// standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "console/console.h"

namespace {

// What the console writes to one of its streams.
class captured_stream : public console_output {
public:
    explicit captured_stream(bool utf8) : utf8_(utf8) {}
    void write_all(const char* bytes, std::size_t size) override { written.append(bytes, size); }
    bool speaks_utf8() const override { return utf8_; }

    std::string written;

private:
    bool utf8_;
};

class no_input : public console_input {
public:
    std::size_t read_some(char*, std::size_t) override { return 0; }
};

// The console on in-memory streams; standard error speaks UTF-8, so that the
// messages read as this file's texts.
struct captured_console {
    captured_console() { console_use(in, out, &errors); }

    no_input in;
    captured_stream out{false};
    captured_stream errors{true};
};

// Arguments whose names and texts are the same bytes.
std::vector<command_argument> arguments(const std::vector<std::string>& words)
{
    std::vector<command_argument> result;
    for (const std::string& word : words) result.push_back({word, word});
    return result;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return "[" + line + "]";
}

struct accepted_case {
    std::vector<std::string> words;
    action what;
    std::string file;
    std::string csv;     // empty: none
    std::string output;  // empty: none
};

TEST(command_line, puts_each_action_and_its_operands_in_their_places)
{
    const accepted_case cases[] = {
        {{}, action::dialogue, "1.txt", "", ""},
        {{"--list"}, action::list, "1.txt", "", ""},
        {{"--list", "a.dat"}, action::list, "a.dat", "", ""},
        {{"a.dat", "--list"}, action::list, "a.dat", "", ""},
        {{"--csv", "a.dat"}, action::csv, "a.dat", "", ""},
        {{"--check", "a.dat"}, action::check, "a.dat", "", ""},
        {{"--edit", "a.dat"}, action::edit, "a.dat", "", ""},
        {{"--import", "in.csv"}, action::import, "1.txt", "in.csv", ""},
        {{"--import", "in.csv", "a.dat"}, action::import, "a.dat", "in.csv", ""},
        {{"in.csv", "--import", "a.dat"}, action::import, "a.dat", "in.csv", ""},
        {{"--help"}, action::help, "1.txt", "", ""},
        {{"--version"}, action::version, "1.txt", "", ""},
        {{"--csv", "--output", "out.csv"}, action::csv, "1.txt", "", "out.csv"},
        {{"--output", "out.csv", "--csv", "a.dat"}, action::csv, "a.dat", "", "out.csv"},
        {{"--csv", "--output=out.csv", "a.dat"}, action::csv, "a.dat", "", "out.csv"},
        // The word after --output is its file, whatever it looks like.
        {{"--csv", "--output", "--list"}, action::csv, "1.txt", "", "--list"},
        // After --, every word is an operand; a lone - is one anyway.
        {{"--list", "--", "--csv"}, action::list, "--csv", "", ""},
        {{"--csv", "--", "--output=x"}, action::csv, "--output=x", "", ""},
        {{"--import", "--", "-in.csv", "-a.dat"}, action::import, "-a.dat", "-in.csv", ""},
        {{"--list", "-"}, action::list, "-", "", ""},
        // A lone file name is edited, as a file dropped on the program comes:
        // a relative name, a full path of either kind, a name that only holds
        // csv without ending in .csv.
        {{"x.dat"}, action::edit, "x.dat", "", ""},
        {{"C:\\Users\\A B\\3.txt"}, action::edit, "C:\\Users\\A B\\3.txt", "", ""},
        {{"/home/a/3.txt"}, action::edit, "/home/a/3.txt", "", ""},
        {{"x.csv.txt"}, action::edit, "x.csv.txt", "", ""},
        {{"xcsv"}, action::edit, "xcsv", "", ""},
        {{"x.csvx"}, action::edit, "x.csvx", "", ""},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        captured_console console;
        request asked;
        ASSERT_TRUE(parse_command_line(arguments(c.words), asked)) << console.errors.written;
        EXPECT_EQ(asked.what, c.what);
        EXPECT_EQ(asked.file.path, c.file);
        EXPECT_EQ(asked.file.text, c.file);
        EXPECT_EQ(asked.csv.path, c.csv);
        EXPECT_EQ(asked.csv.text, c.csv);
        EXPECT_EQ(asked.has_output, !c.output.empty());
        EXPECT_EQ(asked.output.path, c.output);
        EXPECT_EQ(asked.output.text, c.output);
        EXPECT_EQ(console.errors.written, "");
        EXPECT_EQ(console.out.written, "");
    }
}

// A file keeps both its name and its text: the name opens it, the text shows it.
TEST(command_line, keeps_both_the_name_and_the_text_of_a_file)
{
    const command_argument file{"\xE5\x90\x8D.dat", "\xC3\xFB.dat"};  // 名 as UTF-8, and in GBK
    captured_console console;
    request asked;
    ASSERT_TRUE(parse_command_line({{"--csv", "--csv"}, {"--output=\xE5\x90\x8D.csv", "--output=\xC3\xFB.csv"}, file},
                                   asked));
    EXPECT_EQ(asked.file.path, file.path);
    EXPECT_EQ(asked.file.text, file.text);
    EXPECT_EQ(asked.output.path, "\xE5\x90\x8D.csv");
    EXPECT_EQ(asked.output.text, "\xC3\xFB.csv");
}

struct refused_case {
    std::vector<std::string> words;
    std::string reason;  // what the one line on standard error says, before the pointer to --help
};

TEST(command_line, refuses_what_makes_no_sense_with_one_line_saying_why)
{
    const refused_case cases[] = {
        {{"--bogus"}, "无法识别的选项 --bogus"},
        {{"-x"}, "无法识别的选项 -x"},
        {{"--lis"}, "无法识别的选项 --lis"},
        {{"--list", "--bogus", "a.dat"}, "无法识别的选项 --bogus"},
        {{"--bogus", "--other"}, "无法识别的选项 --bogus"},
        // Every word is looked at before the operands are counted.
        {{"--list", "a", "b", "--bogus"}, "无法识别的选项 --bogus"},
        {{"--list", "--csv"}, "多余的参数 --csv"},
        {{"--help", "--help"}, "多余的参数 --help"},
        {{"--output"}, "选项 --output 缺少输出文件名"},
        {{"--csv", "--output"}, "选项 --output 缺少输出文件名"},
        {{"--csv", "--output", "a", "--output", "b"}, "多余的参数 --output"},
        {{"--csv", "--output=a", "--output=b"}, "多余的参数 --output=b"},
        {{"--import"}, "选项 --import 缺少CSV文件名"},
        // Only a lone name that is no option is a file to edit.
        {{"x.dat", "y.dat"}, "多余的参数 x.dat"},
        {{"--", "x.dat"}, "多余的参数 x.dat"},
        {{"-x.dat"}, "无法识别的选项 -x.dat"},
        {{"-"}, "多余的参数 -"},
        {{""}, "多余的参数 "},
        {{"--list", "a", "b"}, "多余的参数 b"},
        {{"--import", "in.csv", "a", "b"}, "多余的参数 b"},
        {{"--help", "x"}, "多余的参数 x"},
        {{"--version", "x"}, "多余的参数 x"},
        {{"--", "--list"}, "多余的参数 --list"},
        {{"--list", "--output", "o.csv"}, "选项 --output 只能与 --csv 一起使用"},
        {{"--output=o.csv"}, "选项 --output 只能与 --csv 一起使用"},
        {{"--import", "in.csv", "--output", "o.csv"}, "选项 --output 只能与 --csv 一起使用"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        captured_console console;
        request asked;
        EXPECT_FALSE(parse_command_line(arguments(c.words), asked));
        EXPECT_EQ(console.errors.written, "student-info: " + c.reason + ",用法见 student-info --help\n");
        EXPECT_EQ(console.out.written, "");
    }
}

// A lone name ending in .csv, in any case, is pointed to --import, by its
// text, with the status of a wrong command line; nothing else is said.
TEST(command_line, points_a_lone_csv_file_to_import)
{
    struct csv_case {
        command_argument file;
        std::string shown;  // the name as standard error shows it
    };
    const csv_case cases[] = {
        {{"in.csv", "in.csv"}, "in.csv"},
        {{"IN.CSV", "IN.CSV"}, "IN.CSV"},
        {{"in.Csv", "in.Csv"}, "in.Csv"},
        {{".csv", ".csv"}, ".csv"},
        {{"C:\\dir\\in.csv", "C:\\dir\\in.csv"}, "C:\\dir\\in.csv"},
        {{"\xE5\x90\x8D.csv", "\xC3\xFB.csv"}, "名.csv"},  // 名 as UTF-8, and in GBK
    };
    for (const csv_case& c : cases) {
        SCOPED_TRACE(c.shown);
        captured_console console;
        request asked;
        EXPECT_FALSE(parse_command_line({c.file}, asked));
        EXPECT_EQ(console.errors.written,
                  "student-info: " + c.shown + ": 这是CSV文件,要导入请用 student-info --import " + c.shown + "\n");
        EXPECT_EQ(console.out.written, "");
    }
}

// A message shows an argument by its text, which standard error then gets in
// its own encoding, whichever word it is that does not fit.
TEST(command_line, names_a_refused_argument_by_its_text)
{
    struct named_case {
        std::vector<command_argument> arguments;
        std::string reason;
    };
    const command_argument list{"--list", "--list"};
    const named_case cases[] = {
        {{list, {"a", "a"}, {"\xE5\x90\x8D", "\xC3\xFB"}}, "多余的参数 名"},  // 名 as UTF-8, and in GBK
        {{{"--\xE5\x90\x8D", "--\xC3\xFB"}}, "无法识别的选项 --名"},
        {{{"--csv", "--csv"}, {"--output=a", "--output=a"}, {"--output=\xE5\x90\x8D", "--output=\xC3\xFB"}},
         "多余的参数 --output=名"},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.reason);
        captured_console console;
        request asked;
        EXPECT_FALSE(parse_command_line(c.arguments, asked));
        EXPECT_EQ(console.errors.written, "student-info: " + c.reason + ",用法见 student-info --help\n");
    }
}

}  // namespace
