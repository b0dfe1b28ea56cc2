// A field's value typed at the console, held to the field rules.
#pragma once

#include "records/student.h"

// Prints the prompt and reads one token into field, zero bytes after its
// text, until the token is text a field may hold; a refused one is told why,
// and the rest of its line is thrown away. The rest of the line stays pending.
void prompt_field(const char* prompt, char (&field)[field_size]);
