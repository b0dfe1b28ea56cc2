// The output buffer, written to an in-memory stream.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "memory_console.h"

namespace {

using console_test::memory_console;

// A text longer than the output buffer goes out whole and in its place.
TEST(output, a_write_longer_than_the_buffer_keeps_its_order)
{
    for (bool utf8 : {false, true}) {
        memory_console console("", 4096, utf8);
        std::string long_data(20000, 'a');
        long_data += "\xD5\xC5";  // one GBK character at the very end
        write_text("before ");
        write_data(long_data);
        write_text(" after");
        flush_output();
        std::string expected_tail = utf8 ? "\xE5\xBC\xA0 after" : "\xD5\xC5 after";
        EXPECT_EQ(console.written, "before " + std::string(20000, 'a') + expected_tail) << utf8;
    }
}

}  // namespace
