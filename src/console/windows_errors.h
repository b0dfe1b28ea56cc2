// Windows only: the system's text for an error code (GetLastError), in the
// program's encoding, for messages that name the reason.
#pragma once

#include <string>

std::string windows_error_text(unsigned long code);
