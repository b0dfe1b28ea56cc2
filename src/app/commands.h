// One function per command of the command line; each returns the exit status:
// 0 when all is well, 1 when the data file has problems, 2 when it cannot be read.
#pragma once

#include "app/command_line.h"
#include "records/student.h"

constexpr int status_problems = 1;
constexpr int status_usage = 2;

int list_records(const request& asked);
int export_csv(const request& asked);
int check_file(const request& asked);
int edit_file(const request& asked, student* students);
int import_csv(const request& asked);
int show_help();
int show_version();

// Runs what the request asks for: the dialogue on the table, or an option.
int run_request(const request& asked, student* students);

// Reads the arguments and runs what they ask for; returns the exit status.
int run_command_line(const std::vector<command_argument>& arguments, student* students);
