// The data file: records appended as raw 160-byte items, never read back.
#pragma once

#include "records/student.h"

static_assert(sizeof(student) == 160, "a record is stored as eight 20-byte fields, nothing else");

enum class save_result { saved, cannot_open, write_failed };

// Appends the records to the file at path, creating it when missing. Saves into
// one file take turns (an exclusive lock), and a save is all or nothing: it
// reports saved only once the bytes and the file's name have reached the disk,
// a failed one puts the file back to the length it had, and one cut short by a
// crash is undone by the next (see storage/journal.h).
save_result append_records(const char* path, const student* records, int record_count);
