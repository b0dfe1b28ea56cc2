// The width of the terminal on standard output, as the terminal tells it.
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/terminal_width.h"

std::size_t standard_output_columns()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}
