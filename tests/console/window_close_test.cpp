// The wait before a console window closes: when it waits, and that a POSIX
// terminal never does.
#include <gtest/gtest.h>

#include "console/window_close.h"
#include "memory_console.h"

namespace {

TEST(window_close, waits_only_after_a_failure_alone_on_a_console_it_reads)
{
    struct end_case {
        const char* what;
        int status;
        std::size_t processes;
        bool input_is_console;
        bool waits;
    };
    // Waiting needs three things at once: a non-zero status, exactly one process on the console,
    // and input read from it. The rows that do not wait break at least one of them; a process
    // count of 0 counts as not alone.
    const end_case cases[] = {
        {"a failure in a window of its own", 2, 1, true, true},
        {"problems found, in a window of its own", 1, 1, true, true},
        {"a success in a window of its own", 0, 1, true, false},
        {"a failure started from cmd or PowerShell", 2, 2, true, false},
        {"a failure beside several programs", 2, 5, true, false},
        {"a failure with the input redirected", 2, 1, false, false},
        {"a failure without a console", 2, 0, false, false},
        {"a failure where the console cannot be asked", 2, 0, true, false},
    };
    for (const end_case& c : cases) {
        EXPECT_EQ(window_waits_before_closing(c.status, c.processes, c.input_is_console), c.waits) << c.what;
    }
}

TEST(window_close, a_posix_terminal_never_waits_nor_writes)
{
    for (int status : {0, 1, 2}) {
        console_test::memory_console console("x\n");
        // Set to true so that the missing wait cannot be put down to the input being no terminal.
        console.terminal = true;
        // The status comes back unchanged, for success and failure alike.
        EXPECT_EQ(wait_before_window_closes(status), status);
        EXPECT_EQ(console.keys_waited_for, 0) << status;
        EXPECT_EQ(console.written, "") << status;
    }
}

}  // namespace
