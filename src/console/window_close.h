// The wait before a console window closes: a window opened for this program
// alone (a double-click, a shortcut, a file dropped on it) vanishes with the
// program, and with it the message saying why the program failed.
#pragma once

#include <cstddef>

// Whether the program waits for a key before it ends: only on a failure, when
// no other program shares the console (no shell that keeps the window open)
// and the input is that console (someone there to press the key).
bool window_waits_before_closing(int status, std::size_t processes_on_console, bool input_is_console);

// How many processes, this one counted, are attached to the console; 0 where
// there is none or the system has no such notion (POSIX terminals belong to
// the shell that runs the program).
std::size_t processes_on_console();

// At the program's end: writes the closing prompt and waits for one key when
// window_waits_before_closing says so. Returns status.
int wait_before_window_closes(int status);
