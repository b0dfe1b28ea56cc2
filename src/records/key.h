// What the operations that look records up by a key have in common.
#pragma once

#include "records/student.h"

// Prints the prompt, reads the key and throws away the rest of its line.
void read_key(const char* prompt, char (&key)[field_size]);

void report_no_match();
