#include <new>

#include "app/command_line.h"
#include "app/commands.h"
#include "console/console.h"
#include "console/window_close.h"

namespace {

// What an allocation that fails anywhere ends in: said in a short line, which
// needs little memory of its own, and status 2, as for a file that cannot be
// read. When even that line cannot be made, the status still tells.
int out_of_memory()
{
    try {
        report("内存不足");
    } catch (const std::bad_alloc&) {
    }
    return status_failed;
}

int run(int argc, char** argv)
{
    try {
        console_use_standard_streams();
        student students[table_capacity] = {};
        return run_command_line(command_line_arguments(argc, argv), students);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}

// Every end, bad arguments and a lack of memory included, passes the window's
// wait; with memory short even for that, the status still tells.
int end_of_program(int status)
{
    try {
        return wait_before_window_closes(status);
    } catch (const std::bad_alloc&) {
        return status;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return end_of_program(run(argc, argv));
}
