// The console's output terminal and its width.
#include "console/terminal_width.h"

#include "console/connection.h"

output_terminal console_output_terminal()
{
    const console_output* out = connection().out;
    if (out == nullptr || !out->is_terminal()) return {};
    return {true, out->columns()};
}
