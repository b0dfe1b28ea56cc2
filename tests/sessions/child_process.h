// The program run as a child process: the session typed into it, both of its
// outputs gathered, its exit status.
#pragma once

#include <string>

#include "session_parser.h"

namespace scripted {

struct run_result {
    std::string out;
    std::string err;
    int status = -1;
    bool timed_out = false;
};

// Runs the program in dir with the session's input.
run_result run_program(const std::string& dir, const session& script);

}  // namespace scripted
