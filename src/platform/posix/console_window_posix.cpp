// A POSIX program has no console window of its own: its terminal stays with
// the shell or the terminal emulator that started it, so it never waits.
#include "console/window_close.h"

std::size_t processes_on_console()
{
    return 0;
}
