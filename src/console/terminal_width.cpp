// The console's output terminal and its width.
#include "console/terminal_width.h"

#include "console/connection.h"

// The width is asked of standard output itself only when the console writes
// to a terminal: a console connected elsewhere (tests) has none.
output_terminal console_output_terminal()
{
    const console_output* out = connection().out;
    if (out == nullptr || !out->is_terminal()) return {};
    return {true, standard_output_columns()};
}
