// The system's text for an error code (errno on POSIX, GetLastError on
// Windows), in the program's encoding, for messages that name the reason.
// An interface of the platforms: posix/system_error_posix.cpp and
// win32/system_error_win32.cpp implement it.
#pragma once

#include <string>

std::string system_error_text(unsigned long code);

// The text for the error of the system call that failed last.
std::string last_system_error_text();
