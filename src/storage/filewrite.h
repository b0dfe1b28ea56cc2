#pragma once

#include "records/student.h"

// Asks for y or n and on y appends every record to 1.txt, then pauses.
void filewrite(student* students);
