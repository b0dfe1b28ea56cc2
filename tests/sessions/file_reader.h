// One session file read line by line into its sessions.
#pragma once

#include <string>

#include "macro_expansion.h"
#include "session_parser.h"

namespace scripted {

// Reads the blocks of one file: "=== name" starts a session, "define name" ...
// "end" a macro; inside a session, "in:", "out:", "err:", "file before:",
// "file after:" and "file NAME before:" or "after:" start blocks and
// "key: value" lines set the rest. The file's macros are defined in macros;
// a mistake is collected with its line, and reading goes on.
session_file read_session_file(const std::string& file_name, const std::string& text, macro_scope& macros);

}  // namespace scripted
