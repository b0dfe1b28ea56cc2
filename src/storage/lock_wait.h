// Waiting for the data file's lock, which another program may hold: saves take
// it exclusively, readers shared. The wait is told once and has an end, so a
// program that holds the lock for long never keeps this one waiting silently
// or for ever.
#pragma once

#include "storage/file_primitives.h"

constexpr int lock_wait_seconds = 30;

enum class lock_wait { taken, timed_out, failed };

// Where the waiting line goes: the dialogue's output, or standard error for the
// options, whose standard output holds only what was asked for.
enum class notice_to { output, errors };

lock_wait wait_for_lock(const open_file& file, bool exclusive, notice_to where);
