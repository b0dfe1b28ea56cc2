// The session parser names the file and line of each mistake instead of giving
// up, and keeps a file's macros to that file.
#include "session_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scripted::session_text;

// Joins the mistakes of all the texts, one per line, in the order the parser returns the files:
// macros.txt first, then the others as given. A text without mistakes adds nothing, so a mistake
// told for the wrong file shows up too.
std::string all_errors(const std::vector<session_text>& texts)
{
    std::string errors;
    for (const scripted::session_file& file : scripted::parse_session_texts(texts)) {
        for (const std::string& error : file.errors) errors += error + "\n";
    }
    return errors;
}

// One row of the table below. The name becomes part of the gtest name, so it has to be unique and
// made of letters, digits and underscores.
struct malformed {
    const char* name;
    std::vector<session_text> texts;
    const char* errors;  // one line each, in order
};

// gtest finds this overload by the argument's type and shows the name in its messages instead of
// the object's bytes.
void PrintTo(const malformed& example, std::ostream* out)
{
    *out << example.name;
}

const session_text shared_macros = {"macros.txt", "Shared.\ndefine menu\nMENU\nend\n"};

const malformed examples[] = {
    {"exit_status_not_a_number", {{"a.txt", "=== s\nexit: abc\n"}},
     "a.txt:2: exit: takes a whole number, not \"abc\"\n"},
    {"exit_status_with_trailing_text", {{"a.txt", "=== s\nexit: 1x\n"}},
     "a.txt:2: exit: takes a whole number, not \"1x\"\n"},
    {"limit_below_zero", {{"a.txt", "=== s\nfile size limit: -5\n"}},
     "a.txt:2: file size limit: takes a whole number, not \"-5\"\n"},
    {"repeat_not_a_number", {{"a.txt", "=== s\nin:\n1\n{repeat x}2\nout:\n"}},
     "a.txt:4: {repeat N} takes a whole number, not \"x\"\n"},
    {"repeat_in_a_file_block", {{"a.txt", "=== s\nfile before:\n{repeat 2x}empty\n"}},
     "a.txt:3: {repeat N} takes a whole number, not \"2x\"\n"},
    {"unknown_directive", {{"a.txt", "=== s\n\nspeed: fast\n"}}, "a.txt:3: unknown line: speed: fast\n"},
    {"unknown_escape", {{"a.txt", "=== s\nout:\nok\n\\q\n"}}, "a.txt:4: unknown escape \\q\n"},
    {"bad_escape_in_an_argument", {{"a.txt", "=== s\nargs: --list \\x4\n"}}, "a.txt:2: \\x takes two hex digits\n"},
    {"unknown_macro", {{"a.txt", "=== s\nout:\n{nowhere}\n"}}, "a.txt:3: unknown macro {nowhere}\n"},
    {"short_record", {{"a.txt", "=== s\nfile after:\nrecord 1 2 3\n"}}, "a.txt:3: a record has eight fields\n"},
    {"session_name_with_a_dash", {{"a.txt", "=== one-two\n"}}, "a.txt:1: a session name is an identifier\n"},
    {"session_name_twice", {{"a.txt", "=== s\n=== s\n"}}, "a.txt:2: session s is already at a.txt:1\n"},
    {"define_without_end", {{"a.txt", "=== s\ndefine m\nx\n"}}, "a.txt:2: define m has no end\n"},
    {"macro_using_itself", {{"a.txt", "define m\n{m}\nend\n=== s\nin:\n{m}\n"}},
     "a.txt:6: macros nest too deep: one uses itself\n"},
    {"built_in_name", {{"a.txt", "define row\nx\nend\n"}}, "a.txt:1: {row} is built in\n"},
    // Line numbers go on through a macro's body.
    {"mistakes_after_a_define_and_one_per_line",
     {{"a.txt", "define m\nx\ny\nend\n=== s\nexit: no\nlocale: C\nexit: -\n"}},
     "a.txt:6: exit: takes a whole number, not \"no\"\n"
     "a.txt:8: exit: takes a whole number, not \"-\"\n"},
    {"shared_name_defined_again", {shared_macros, {"a.txt", "define menu\nother\nend\n"}},
     "a.txt:1: {menu} is already defined at macros.txt:2\n"},
    {"own_name_defined_twice", {{"a.txt", "define m\nx\nend\n\ndefine m\ny\nend\n"}},
     "a.txt:5: {m} is already defined at a.txt:1\n"},
    {"shared_name_twice_in_macros_txt", {{"macros.txt", "define m\nx\nend\ndefine m\nx\nend\n"}},
     "macros.txt:4: {m} is already defined at macros.txt:1\n"},
    // Each file may define its own m, and sees only its own.
    {"one_file_does_not_see_another_files_macro",
     {{"a.txt", "define m\nx\nend\n=== s\nin:\n{m}\n"}, {"b.txt", "define m\ny\nend\n=== s\nin:\n{m}\n{only_a}\n"},
      {"c.txt", "define only_a\nx\nend\n"}},
     "b.txt:7: unknown macro {only_a}\n"},
    // A shared macro's body means the same in every file.
    {"shared_body_ignores_a_files_macros",
     {{"macros.txt", "define outer\n{inner}\nend\n"}, {"a.txt", "define inner\nx\nend\n=== s\nout:\n{outer}\n"}},
     "a.txt:6: unknown macro {inner}\n"},
};

class session_parser_mistake : public testing::TestWithParam<malformed> {};

// Compares the whole text, so a missing mistake, an extra one or another order fails as well as a
// wrong line number.
TEST_P(session_parser_mistake, is_told_with_its_file_and_line)
{
    EXPECT_EQ(all_errors(GetParam().texts), GetParam().errors);
}

// The empty first argument leaves the test names without a prefix; the last one ends them with the
// row's name instead of its index.
INSTANTIATE_TEST_SUITE_P(, session_parser_mistake, testing::ValuesIn(examples),
                         [](const testing::TestParamInfo<malformed>& p) { return std::string(p.param.name); });

// A broken file leaves the others whole, and what they use of the shared and
// their own macros, and their file kinds, is read as written.
TEST(session_parser, reads_the_other_files_of_a_broken_one)
{
    std::vector<scripted::session_file> files = scripted::parse_session_texts({
        {"broken.txt", "=== s\nexit: abc\n"},
        shared_macros,
        {"good.txt", "define bye\nBYE\\tNOW\nend\n=== s\nexit: 2\nin:\n{repeat 2}1\nout:\n{menu}{bye}\n"
                     "file before:\nfifo\nfile 1.txt-journal after:\nbytes \\x00A\n"},
    });
    // The indexes below need all three files, so the test stops here if one is missing.
    ASSERT_EQ(files.size(), 3u);
    // The shared macros are read before the other texts, so they come first though given second;
    // broken.txt and good.txt keep their order after them.
    EXPECT_EQ(files[0].name, "macros");
    EXPECT_FALSE(files[1].errors.empty());
    const scripted::session_file& good = files[2];
    // The message is built only when the check fails, so front is not called on an empty list.
    ASSERT_TRUE(good.errors.empty()) << good.errors.front();
    ASSERT_EQ(good.sessions.size(), 1u);
    const scripted::session& script = good.sessions.front();
    // The session s of good.txt has the file's name put before its own, which keeps sessions of
    // different files apart.
    EXPECT_EQ(script.name, "good_s");
    EXPECT_EQ(script.where, "good.txt:4");
    EXPECT_EQ(script.exit_status, 2);
    EXPECT_EQ(script.input, "1\n1\n");
    EXPECT_EQ(script.output, "MENUBYE\tNOW\n");  // a macro's last line ends with the line using it
    EXPECT_TRUE(script.before.kind == scripted::file_kind::fifo);
    // The length is given because the bytes start with a NUL, at which a plain literal would end
    // as an empty string. The A after \x00 is a byte of its own, since the escape takes two
    // digits.
    EXPECT_EQ(script.others_after.at("1.txt-journal").bytes, std::string("\0A", 2));
}

}  // namespace
