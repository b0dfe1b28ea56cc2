// The data file: records appended as raw 160-byte items, never read back.
#pragma once

#include "records/student.h"

static_assert(sizeof(student) == 160, "a record is stored as eight 20-byte fields, nothing else");

enum class save_result { saved, cannot_open, write_failed };

// Appends the records to the file at path, creating it when missing. Reports
// saved only once the bytes have reached the disk; on a failed write the file is
// put back to the length it had, so it never holds part of a save.
save_result append_records(const char* path, const student* records, int record_count);
