#pragma once

#include <functional>

#include "records/student.h"

// Runs the menu until the user leaves or the input ends; returns the exit
// status. Selection 9 saves through save: filewrite, or the edited file's save.
int run_session(student* students, const std::function<void(student*)>& save);
