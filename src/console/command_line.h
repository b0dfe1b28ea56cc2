#pragma once

#include <vector>

#include "console/console.h"
#include "records/student.h"

// Runs what the arguments ask for: the dialogue on the table when there are
// none, otherwise one of the options that read a data file; returns the exit
// status.
int run_command_line(const std::vector<command_argument>& arguments, student* students);
