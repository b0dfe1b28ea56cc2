// The command line run, one function per command: the exit status is 0 when
// all is well, 1 when the data file has problems, 2 when it cannot be read.
#pragma once

#include "app/command_line.h"
#include "records/student.h"

constexpr int status_problems = 1;
constexpr int status_usage = 2;

// Reads the arguments and runs what they ask for; returns the exit status.
int run_command_line(const std::vector<command_argument>& arguments, student* students);
