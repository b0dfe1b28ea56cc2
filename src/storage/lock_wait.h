// Waiting for the data file's lock, which another program may hold: saves take
// it exclusively, readers shared. The wait is told once and has an end, so a
// program that holds the lock for long never keeps this one waiting silently
// or for ever.
#pragma once

#include <functional>
#include <string>

#include "storage/data_file.h"

constexpr int lock_wait_seconds = 30;

// A file that a save renamed into the path's place while this program waited
// for the lock is opened again; a few rounds are plenty, even with saves
// running side by side.
constexpr int reopen_rounds = 100;

// That the file was held by another program all the wait long.
inline std::string lock_timeout_text()
{
    return "一直被另一个程序使用,等待" + std::to_string(lock_wait_seconds) + "秒后放弃";
}

enum class lock_wait { taken, timed_out, failed };

// Where the waiting line goes: the dialogue's output, or standard error for the
// options, whose standard output holds only what was asked for.
enum class notice_to { output, errors };

lock_wait wait_for_lock(const open_file& file, bool exclusive, notice_to where);

enum class locking { locked, not_opened, timed_out, failed, replaced_too_often };

struct locked_open {
    locking outcome = locking::locked;
    open_outcome opened = open_outcome::opened;  // why, when not opened
};

// Opens the data file at path through open, and takes its lock as
// wait_for_lock does: the file held is the one that path names once the lock
// is, as one that a save renamed into its place meanwhile is opened again.
// After a failure the system's last error says why.
locked_open open_locked(const std::string& path, open_file& file,
                        const std::function<open_outcome(open_file&)>& open, bool exclusive, notice_to where);
