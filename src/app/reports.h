// What the commands that read the data file say alike: why it could not be
// opened or read, and that it has problems.
#pragma once

#include "console/console.h"
#include "storage/data_file_reader.h"

// Whether the reader could open the data file; when not, says why.
bool opened_or_reported(const command_argument& file, data_file_reader::opening opened);

// Opens the data file for one of the readers; false, having said why, when it cannot.
bool open_data_file(const command_argument& file, data_file_reader& reader);

// Whether reading failed; when it did, says why.
bool read_failed(const command_argument& file, const data_file_reader& reader);

// That the data file has problems, which --check tells and --repair mends:
// a data file that cannot be taken as it is.
void report_problem_file(const command_argument& file);

// Undoes a save cut short before the file is taken (--edit, --import), and
// says so; false, having said why, when it cannot.
bool undo_unfinished_save(const command_argument& file);

// That a save cut short was undone (undone bytes taken away), when one was.
void report_undone(const command_argument& file, unsigned long long undone);

// The exit status once the records were shown; problems: whether its records
// had any; those and more bytes than records are then pointed to. A journal
// that could not be confirmed gives the status of problems too.
int status_after_showing(const command_argument& file, const data_file_reader& reader, bool problems);
