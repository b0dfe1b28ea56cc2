#pragma once

#include <functional>
#include <string>

#include "records/student.h"

// Runs the menu until the user leaves or the input ends; returns the exit
// status. Selection 9 saves through save: filewrite.
int run_session(student* students, const std::function<void(student*)>& save);

// The menu on an edited file, whose save tells whether the table is now in
// the file. Once an operation has changed the table and no save has stored
// it, leaving asks first, and the input ending says on standard error that
// the changes to the file named (read then, so it may change meanwhile) are
// lost, with status 1.
int run_edit_session(student* students, const std::string& name, const std::function<bool(student*)>& save);
