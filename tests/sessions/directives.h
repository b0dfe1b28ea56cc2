// The "key: value" lines of a session outside its blocks.
#pragma once

#include <string>

#include "session_parser.h"

namespace scripted {

// Sets what the line says of the session; a mistake on an unknown key.
void set_value(session& script, const std::string& line, const std::string& where);

}  // namespace scripted
