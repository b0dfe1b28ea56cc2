// The data file open for a save or for reading, over the file primitives. A
// save writes through one handle and holds the lock through a second one of
// the same open file, so that it can close the first and see whether the
// system took every byte before it lets the lock go.
#pragma once

#include <cstddef>
#include <string>

#include "storage/file_primitives.h"

struct open_file {
    native_file handle = no_file;  // what a save appends through
    native_file keeper = no_file;  // holds the lock; reads and truncates
    bool created = false;
};

enum class open_outcome { opened, missing, not_regular, failed };

struct saving_open {
    bool reading = false;  // the file is read back too (a save that writes it anew)
    bool create = true;    // a missing file is made (also where a link points to no file yet)
};

// Opens the data file at path to append to it; not_regular for a FIFO, a
// folder. Never waits for a FIFO's other end.
open_outcome open_for_saving(const std::string& path, open_file& file, saving_open how = {});

// Opens the file at path to read it, without waiting (a FIFO with no writer).
open_outcome open_for_reading(const std::string& path, open_file& file);

// One try at the lock that saves take exclusively and readers shared.
lock_attempt try_lock(const open_file& file, bool exclusive);

// Whether path still names the open file: a save that replaced the file may
// have put another in its place while this one waited for the lock.
bool still_named_by(const open_file& file, const std::string& path);

bool file_length(const open_file& file, unsigned long long& length);

// Reads up to capacity bytes from the current position; 0 at the end, -1 on failure.
long long read_some(const open_file& file, char* buffer, std::size_t capacity);

// Reads from the start again.
bool rewind(const open_file& file);

// Cuts the file back to length and makes that durable.
bool truncate_and_sync(const open_file& file, unsigned long long length);

// Appends bytes at the end; then makes all that was appended durable and
// closes the handle it went through, after which only the lock is held.
bool append_bytes(open_file& file, const char* bytes, std::size_t size);
bool sync_appended(open_file& file);

// Closes the handle a save appends through, unused by one that replaces the file.
bool close_writer(open_file& file);

// Closes the file, which ends its lock; false when the system reports a failure.
bool close_file(open_file& file);

// Makes the entries of the folder holding path (a new name, a removed one) durable.
bool sync_folder_of(const std::string& path);

// Whether both paths name one existing file (through links, other spellings).
bool same_file(const std::string& one, const std::string& other);
