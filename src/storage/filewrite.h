#pragma once

// The data file of the dialogue, in the current folder; the options' default too.
constexpr const char* default_data_file = "1.txt";

#include "records/student.h"
#include "storage/edited_file.h"

// Asks for y or n and on y appends every record to 1.txt, then pauses.
void filewrite(student* students);

// The same question, and on y the edited file holds just the table's records
// (and the sound records other programs appended meanwhile; or, when another
// program wrote it anew, the merge of both, which the table then holds);
// when that stores nothing, the offer to write the table to a new file; then
// the pause. Whether the table is now stored, in the file or a new one.
bool filewrite_edited(student* students, edited_file& file);
