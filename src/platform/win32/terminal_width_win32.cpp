// The width of the console window standard output shows in: the window's,
// not its screen buffer's, which may be far wider than what can be seen.
#include <windows.h>

#include "console/terminal_width.h"

std::size_t standard_output_columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return 0;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}
