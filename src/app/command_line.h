// The command line read into a request: which action, on which files.
#pragma once

#include <vector>

#include "console/console.h"

enum class action { dialogue, list, csv, check, edit, import, help, version };

struct request {
    action what = action::dialogue;
    command_argument file{"1.txt", "1.txt"};
    bool has_output = false;
    command_argument output;
    command_argument csv;  // what --import reads
};

// Reads the arguments into asked; false, having said why on standard error,
// when they make no sense.
bool parse_command_line(const std::vector<command_argument>& arguments, request& asked);

// Writes a line to standard error behind the program's name.
void report(const std::string& what);
