// One key press among the bytes a terminal sends: the pause takes exactly these.
#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

struct key_case {
    const char* sent;  // the key's bytes, then what was typed after it
    std::size_t length;
    bool utf8;
};

TEST(key_scanner, takes_one_whole_key_and_no_more)
{
    const key_case cases[] = {
        {"x10\n", 1, true},
        {"\n10", 1, true},
        {"中10", 3, true},
        {"\xF0\xA0\x80\x80" "x", 4, true},
        {"\x1b[Ax", 3, true},          // Up
        {"\x1b[1;5Cx", 6, true},       // Ctrl-Right
        {"\x1b[15~x", 5, true},        // F5
        {"\x1bOPx", 3, true},          // F1
        {"\x1bxy", 2, true},           // Alt-x
        {"\xD6\xD0" "10", 2, false},   // 中 in GBK
        {"\x95\x32\x82\x36" "x", 4, false},
        {"\x1b[Bx", 3, false},
        {"a\xD6\xD0", 1, false},
    };
    for (const key_case& c : cases) {
        key_scanner key(c.utf8);
        std::string sent = c.sent;
        std::size_t taken = 0;
        while (taken < sent.size() && key.wants_more(static_cast<unsigned char>(sent[taken++]))) {
        }
        EXPECT_EQ(taken, c.length) << testing::PrintToString(sent);
    }
}

}  // namespace
