// The program the sessions run against, and what differs when it is the
// Windows program under wine.
#pragma once

#include <string>
#include <vector>

#include "session_parser.h"

namespace scripted {

extern std::vector<std::string> program_command;  // the program, after any runner (wine)
extern bool windows_program;

// Whether the session needs what only POSIX systems have.
bool needs_posix(const session& script);

// Arguments and file names as the program meets them: in the locale's encoding
// on POSIX; under wine, UTF-8 in a UTF-8 locale, which wine turns into the
// UTF-16 a Windows program reads (in the C locale it cannot).
std::string platform_text(const std::string& text, const session& script);

// LC_ALL for the program.
std::string program_locale(const session& script);

}  // namespace scripted
