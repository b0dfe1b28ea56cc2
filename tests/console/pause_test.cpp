// The pause after a selection: the key it takes, and when it waits.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "memory_console.h"

namespace {

using console_test::memory_console;
using console_test::read_one_token;

// A key typed before the pause came is the key it waits for: exactly its bytes
// are taken, whatever follows stays for the dialogue.
TEST(pause, takes_one_typed_ahead_key_and_leaves_the_rest)
{
    struct key_case {
        const char* what;
        const char* typed_after_the_selection;
        bool utf8;
    };
    const key_case cases[] = {
        {"an ASCII key", "xnext\n", false},
        {"a GBK character", "\xD2\xBBnext\n", false},
        {"a UTF-8 character", "\xE4\xB8\x80next\n", true},
        {"an arrow key's sequence", "\x1B[Anext\n", true},
        {"a function key's sequence", "\x1B[15~next\n", false},
        {"a line end", "\nnext\n", false},
    };
    for (const key_case& c : cases) {
        memory_console console(std::string("9\n") + c.typed_after_the_selection, 4096, c.utf8);
        console.terminal = true;
        int selection = 0;
        ASSERT_TRUE(read_integer(selection));
        discard_pending_input();
        pause_for_key();
        EXPECT_EQ(console.keys_waited_for, 0) << c.what;
        EXPECT_EQ(read_one_token(), "next") << c.what;
    }
}

TEST(pause, waits_for_a_key_when_none_was_typed_ahead)
{
    memory_console console("9\nnext\n", 2);
    console.terminal = true;
    int selection = 0;
    ASSERT_TRUE(read_integer(selection));
    discard_pending_input();
    pause_for_key();
    EXPECT_EQ(console.keys_waited_for, 1);
    EXPECT_EQ(read_one_token(), "next");
}

TEST(pause, does_not_wait_when_the_input_is_no_terminal)
{
    memory_console console("next\n");
    pause_for_key();
    flush_output();
    EXPECT_EQ(console.keys_waited_for, 0);
    EXPECT_EQ(read_one_token(), "next");
}

}  // namespace
