#pragma once

#include "records/student.h"

// Runs the menu until the user leaves or the input ends; returns the exit status.
int run_session(student* students);
