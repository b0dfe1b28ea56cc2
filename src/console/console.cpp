// Connecting the console to its streams, and what acts on the terminal itself.
#include "console/console.h"

#include "console/connection.h"

namespace {

constexpr const char* pause_prompt = "请按任意键继续. . .";

console_connection the_connection;

}  // namespace

console_connection& connection()
{
    return the_connection;
}

// Only the addresses of the streams are kept, so they must outlive the connection; each call
// replaces the converter, and leaves none when no stream speaks UTF-8.
void console_use(console_input& in, console_output& out, console_output* errors)
{
    console_connection& c = the_connection;
    c.in = &in;
    c.out = &out;
    c.errors = errors;
    bool any_utf8 = in.speaks_utf8() || out.speaks_utf8() || (errors != nullptr && errors->speaks_utf8());
    c.utf8.reset(any_utf8 ? new utf8_bridge : nullptr);
    if (c.utf8 && !c.utf8->usable()) c.utf8.reset();  // no converter: pass bytes on
    reset_input();
    reset_output();
}

void clear_screen()
{
    if (!the_connection.out->is_terminal()) return;
    // Text still buffered belongs to the old screen: flushed after the clearing, it would appear
    // on the new one.
    flush_output();
    the_connection.out->clear();
    forget_output_line();
}

void pause_for_key()
{
    console_connection& c = the_connection;
    write_text(pause_prompt);
    if (c.in->is_terminal()) {
        flush_output();
        // A key already in the buffer counts as the press; waiting here would ask for another.
        if (input_waiting()) {
            take_typed_ahead_key();
        } else {
            c.in->wait_for_key();
        }
    }
    write_bytes("\n", 1);
}
