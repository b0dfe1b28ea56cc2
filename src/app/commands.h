// The commands of the command line, one file each, and what they return: the
// exit status.
#pragma once

#include <vector>

#include "app/command_line.h"
#include "records/student.h"

// 0 when all is well.
constexpr int status_problems = 1;  // the data file has problems; what could be shown was
constexpr int status_unsaved = 1;  // --edit's input ended on changes that no save stored
// One number for both, as scripts already test for it.
constexpr int status_wrong_command_line = 2;
constexpr int status_failed = 2;  // a file could not be read or written, or stayed in use

// Reads the arguments and runs what they ask for; returns the exit status.
int run_command_line(const std::vector<command_argument>& arguments, student* students);

int list_records(const command_argument& file);
int export_csv(const command_argument& file, const command_argument* output);
int check_file(const command_argument& file);
int import_csv(const command_argument& csv, const command_argument& file);
int edit_file(const command_argument& file, student* students);
int repair_file(const command_argument& file);
int show_help();
int show_version();
