// The few things the data file's code needs from the file system, one
// implementation a platform. Paths are in the platform's form: the bytes as given
// on POSIX, UTF-8 on Windows. After a call that failed,
// last_system_error_text() (platform/system_error.h) tells why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A data file, open for a save or for reading. What the handles are is the
// platform's affair.
struct open_file {
    std::intptr_t handle = -1;
    std::intptr_t keeper = -1;
    bool created = false;
};

// Opens the data file at path to append to it, creating it when missing; false
// when it cannot, or when it is not a regular file (a FIFO, a folder).
// With reading, the file can be read back too (a save that writes it anew).
bool open_for_saving(const std::string& path, open_file& file, bool reading = false);

enum class open_outcome { opened, missing, not_regular, failed };

// Opens the file at path to read it, without waiting (a FIFO with no writer).
open_outcome open_for_reading(const std::string& path, open_file& file);

// One try at the lock that saves take exclusively and readers shared.
enum class lock_attempt { taken, busy, failed };
lock_attempt try_lock(const open_file& file, bool exclusive);

// Whether path still names the open file: a save that replaced the file may
// have put another in its place while this one waited for the lock.
bool still_named_by(const open_file& file, const std::string& path);

bool file_length(const open_file& file, unsigned long long& length);

// Reads up to capacity bytes from the current position; 0 at the end, -1 on failure.
long long read_some(const open_file& file, char* buffer, std::size_t capacity);

// Cuts the file back to length and makes that durable.
bool truncate_and_sync(const open_file& file, unsigned long long length);

// Appends bytes at the end; then makes all that was appended durable, after
// which only the lock is held.
bool append_bytes(open_file& file, const char* bytes, std::size_t size);
bool sync_appended(open_file& file);

// Closes the file, which ends its lock; false when the system reports a failure.
bool close_file(open_file& file);

// Makes the entries of the folder holding path (a new name, a removed one) durable.
bool sync_folder_of(const std::string& path);

// The journal beside a data file. It is trusted only when it is a regular file
// of its own (no link to elsewhere) owned by whoever owns the data file.
enum class journal_state { read, missing, untrusted, unreadable };
journal_state read_journal(const std::string& path, const open_file& data_file, std::string& text);

// Creates the journal, which must not exist, private to its owner, its bytes
// durable when it returns true.
bool create_journal(const std::string& path, std::string_view text);

// Removes the journal so that its absence is durable.
bool remove_journal(const std::string& path);

// Whether both paths name one existing file (through links, other spellings).
bool same_file(const std::string& one, const std::string& other);

// A file written anew and then put in place of the one at a path, all at once:
// a new file in the same folder, renamed over it once complete and durable. It
// keeps the old file's permissions (and owner, where the process may set it).
// A link is followed, so that its target is replaced and the link stays; what
// exists and is not a regular file (a device, a FIFO) is written into directly.
struct replacement {
    std::intptr_t handle = -1;
    std::string temporary;  // empty when written directly
    std::string target;
};

bool begin_replacement(const std::string& path, replacement& file);
bool write_replacement(replacement& file, std::string_view bytes);
// replaced: the target, when this program holds it open (and locked); where
// the system cannot rename over an open file, it is closed first, and the
// rename then fails if any other program has it open.
bool commit_replacement(replacement& file, open_file* replaced = nullptr);
void abandon_replacement(replacement& file);
