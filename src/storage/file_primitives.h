// The few things the data file's code needs from the file system, one
// implementation a platform. Paths are in the platform's form: the bytes as given
// on POSIX, UTF-8 on Windows. A reason is the system's text, in the program's
// encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A data file opened for a save: created when missing, held under an exclusive
// lock until close_and_unlock. What the handles are is the platform's affair.
struct locked_file {
    std::intptr_t handle = -1;
    std::intptr_t keeper = -1;
    bool created = false;
};

// Opens the regular file at path, creating it when missing, and waits for the
// exclusive lock that every save of the file takes; false when it cannot.
bool open_and_lock(const char* path, locked_file& file);

bool file_length(const locked_file& file, unsigned long long& length);

// Cuts the file back to length and makes that durable.
bool truncate_and_sync(const locked_file& file, unsigned long long length);

// Appends bytes at the end and makes them durable; after it only the lock is held.
bool append_and_sync(locked_file& file, const char* bytes, std::size_t size);

// Ends the lock; false when the system reports a failure on the way.
bool close_and_unlock(locked_file& file);

// Makes the entries of the folder holding path (a new name, a removed one) durable.
bool sync_folder_of(const std::string& path);

// A small file such as the journal, read whole (its first bytes).
enum class small_file { read, missing, unreadable };
small_file read_small_file(const std::string& path, std::string& text);

// Creates or replaces a small file, its bytes durable when it returns true.
bool write_small_file(const std::string& path, std::string_view text);

// Removes a file, if it is there, so that its absence is durable.
bool remove_file_durably(const std::string& path);

// Reads all of the file at path; false, with the reason, when it cannot (a
// folder cannot be read as a file).
bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason);

// Whether both paths name one existing file (through links, other spellings).
bool same_file(const std::string& one, const std::string& other);

// Creates or replaces the file at path with bytes, all or nothing: they go to a
// new file beside it, which is then renamed over it.
bool replace_file(const std::string& path, std::string_view bytes, std::string& reason);
