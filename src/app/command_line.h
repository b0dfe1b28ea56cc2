// The command line read into a request: which action, on which files.
#pragma once

#include <vector>

#include "console/console.h"
#include "storage/filewrite.h"

enum class action { dialogue, list, csv, check, edit, import, repair, help, version };

struct request {
    action what = action::dialogue;
    command_argument file{default_data_file, default_data_file};
    bool has_output = false;
    command_argument output;
    command_argument csv;  // what --import reads
};

// Reads the arguments into asked; false, having said why on standard error,
// when they make no sense. A lone argument that is no option is the file of
// --edit, unless its name ends in .csv.
bool parse_command_line(const std::vector<command_argument>& arguments, request& asked);

// Writes a line to standard error behind the program's name.
void report(const std::string& what);

// Reports that the last system call on the named file failed, and why.
void report_system_error(const command_argument& file);
