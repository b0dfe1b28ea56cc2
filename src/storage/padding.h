// Bytes after a field's terminator. Every reader stops at the terminator, so
// they carry no meaning; programs that keep the fields as fixed arrays of 20
// bytes leave there what a longer text held before. This program writes
// zero bytes there, and cleans them away where it writes a record anew.
#pragma once

#include "storage/stored_field.h"

// Zeroes the bytes after each field's terminator (a field without one stays).
void clear_padding(char* record);

// What a saved record is, as --repair sorts records: sound (text, then zero
// bytes), padded (sound text, other bytes after a terminator), or damaged.
enum class record_state { sound, padded, damaged };
record_state judge_record(const char* record);
