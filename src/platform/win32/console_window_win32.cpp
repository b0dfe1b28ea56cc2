// The processes sharing this program's console: 1 when the console was opened
// for it alone, more when a shell (cmd, PowerShell) started it in its own.
#include <windows.h>

#include "console/window_close.h"

std::size_t processes_on_console()
{
    // Two places suffice to tell one process from several; the count returned
    // is the full one however many fit.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2);
}
