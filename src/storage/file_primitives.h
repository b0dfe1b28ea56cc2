// The file system as storage/ uses it: a few plain calls, one implementation
// a platform, no rule of this program's files among them (those are storage's).
// Paths are in the platform's form: the bytes as given on POSIX, UTF-8 on
// Windows. After a call that failed, last_system_error_text()
// (platform/system_error.h) tells why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An open file, or none; what it is is the platform's affair.
using native_file = std::intptr_t;
constexpr native_file no_file = -1;

enum class file_access { read, write, read_write };
enum class file_creation {
    none,       // the file must exist
    exclusive,  // the file must not exist; a link of that name counts as existing
    if_missing,
};

struct open_request {
    file_access access = file_access::read;
    file_creation creation = file_creation::none;
    unsigned mode = 0666;         // permissions of a created file, before the umask (POSIX)
    bool append = false;          // every write goes to the end (POSIX; see append_all)
    bool follow_links = true;     // when false, a link at the path is refused
    bool regular_only = false;    // anything but a regular file is refused as not_regular
    bool wait_for_peer = false;   // a FIFO may keep the open waiting, as a shell's > does
    bool renamed_while_open = false;  // the open file will be renamed (Windows asks for the right)
};

enum class open_status { opened, missing, exists, not_regular, failed };

open_status open_path(const std::string& path, const open_request& request, native_file& file);

// A second handle of the same open file, sharing its position and its lock.
bool duplicate(native_file file, native_file& copy);

// Closes the file; false when the system reports a failure (a write that
// could not be completed). A lock held through it ends once no handle of the
// open file is left.
bool close_handle(native_file file);

enum class file_kind { regular, directory, link, other };

struct file_identity {
    file_kind kind = file_kind::other;
    unsigned long long device = 0;  // with index: the file itself, whatever names it
    unsigned long long index = 0;
    unsigned long long links = 0;
    unsigned long long size = 0;
    long long modified = 0;  // seconds since 1970
    unsigned mode = 0;       // permissions (POSIX)
    bool has_owner = false;  // where the file system knows owners
    std::string owner;
    std::string group;
};

// Whether two identities are of one file, whatever names it.
inline bool same_file_identity(const file_identity& one, const file_identity& other)
{
    return one.device == other.device && one.index == other.index;
}

bool identity_of(native_file file, file_identity& identity);
// follow_links false: a link is described, not its target.
bool identity_of_path(const std::string& path, bool follow_links, file_identity& identity);

// The owner that files made by this process get, as file_identity names owners.
std::string own_owner();

// Whether a folder is one that everyone may add names to while each name may
// be removed only by its owner (on POSIX world-writable with the sticky bit,
// as /tmp is); Windows has no such folders.
bool is_shared_sticky_folder(const file_identity& folder);

// The target a link names, as written in it; false when path is no link
// or the platform has none.
bool link_target(const std::string& path, std::string& target);

// Reads up to capacity bytes from the current position; 0 at the end, -1 on failure.
long long read_some(native_file file, char* buffer, std::size_t capacity);
// Reads from the start again.
bool rewind(native_file file);
// Writes all the bytes, at the current position; a write past the process's
// file-size limit fails like a full disk.
bool write_all(native_file file, std::string_view bytes);
// The same at the end of the file, as a file opened to append takes them.
bool append_all(native_file file, std::string_view bytes);
bool truncate_to(native_file file, unsigned long long length);
// Makes the file's bytes and size durable.
bool sync(native_file file);

enum class lock_attempt { taken, busy, failed };
// One try, without waiting; shared or exclusive.
lock_attempt try_lock(native_file file, bool exclusive);
void unlock(native_file file);

// Permissions and owner as another file has them; where the process may not
// give the owner away, the file keeps its own.
bool set_mode(native_file file, unsigned mode);
void set_owner(native_file file, const file_identity& like);

enum class removal { removed, missing, failed };
removal remove_path(const std::string& path);

// Renames from over to, closing from_file (the open file at from) in every
// case. Where the system cannot rename over a file that is open, held (this
// program's own handle of the file at to, when it has one) is closed first.
bool rename_over(native_file from_file, const std::string& from, const std::string& to, native_file* held);

enum class link_status {
    made,
    exists,       // a file or a link of that name is there
    unsupported,  // the system gives the file no second name: no hard links here, too many, not permitted
    failed,
};
// Gives the file at existing a second name, never following a link at
// existing; both in one folder.
link_status make_hard_link(const std::string& existing, const std::string& name);

// The names in a folder, "." and ".." left out.
bool list_folder(const std::string& folder, std::vector<std::string>& names);
// Makes the folder's entries (a new name, a removed one) durable.
bool sync_folder(const std::string& folder);
// The folder that holds path, as a path.
std::string folder_of(const std::string& path);
// name in folder, as a path.
std::string path_in(const std::string& folder, const std::string& name);

// The error of the last failed call, to be put back after a clean-up that
// may change it.
unsigned long last_error_code();
void restore_error_code(unsigned long code);

// Keeps the error of a call that failed while the clean-up after it runs.
class kept_error {
public:
    kept_error() : code_(last_error_code()) {}
    ~kept_error() { restore_error_code(code_); }
    kept_error(const kept_error&) = delete;
    kept_error& operator=(const kept_error&) = delete;

private:
    unsigned long code_;
};
