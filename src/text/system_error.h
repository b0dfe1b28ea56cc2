// The system's text for an error code (errno on POSIX, GetLastError on
// Windows), in the program's encoding, for messages that name the reason.
#pragma once

#include <string>

std::string system_error_text(unsigned long code);

// The text for the error of the system call that failed last.
std::string last_system_error_text();
