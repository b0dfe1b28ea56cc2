// The closing prompt, written and answered like the pause's.
#include "console/window_close.h"

#include "console/connection.h"

namespace {

constexpr const char* closing_prompt = "按任意键关闭窗口";

}  // namespace

bool window_waits_before_closing(int status, std::size_t processes, bool input_is_console)
{
    return status != 0 && processes == 1 && input_is_console;
}

int wait_before_window_closes(int status)
{
    console_connection& c = connection();
    if (c.in == nullptr || !window_waits_before_closing(status, processes_on_console(), c.in->is_terminal())) {
        return status;
    }
    // A line of its own, also after a prompt the input's end left unanswered.
    if (!current_output_line().empty()) write_bytes("\n", 1);
    write_line(closing_prompt);
    flush_output();
    c.in->wait_for_key();
    return status;
}
