// The file primitives on POSIX: descriptors, flock, fsync of files and folders.
// Every failure leaves errno as the failing call set it, for the reason shown.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "storage/file_primitives.h"

namespace {

int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

// Closes fd without letting the close change errno, on a path that already failed.
void close_quietly(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
}

bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// A write past the process's file-size limit must fail like a full disk
// instead of ending the process with SIGXFSZ.
class file_size_signal_ignored {
public:
    file_size_signal_ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~file_size_signal_ignored() { sigaction(SIGXFSZ, &previous_, nullptr); }
    file_size_signal_ignored(const file_size_signal_ignored&) = delete;
    file_size_signal_ignored& operator=(const file_size_signal_ignored&) = delete;

private:
    struct sigaction previous_ {};
};

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The data file, opened for appending and created when missing. Non-blocking,
// so that a FIFO of that name cannot hang the program. A link to a file that
// does not exist yet is followed, and the file made where it points.
int open_data_file(const char* path, bool reading, bool& created)
{
    const int flags = (reading ? O_RDWR : O_WRONLY) | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    constexpr int tries = 100;  // others may create and remove it meanwhile
    for (int attempt = 0; attempt < tries; ++attempt) {
        int fd = open(path, flags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        struct stat link {};
        if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
            fd = open(path, flags | O_CREAT, 0666);
            created = fd >= 0;
            return fd;
        }
    }
    errno = EAGAIN;
    return -1;
}

bool is_regular(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return true;
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
}

}  // namespace

// A second descriptor of the same open file holds the lock while the first is
// closed and checked, and rolls back through it if need be.
bool open_for_saving(const std::string& path, open_file& file, bool reading)
{
    file = open_file{};
    int fd = open_data_file(path.c_str(), reading, file.created);
    if (fd < 0) return false;
    int keeper = is_regular(fd) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (keeper < 0) {
        close_quietly(fd);
        return false;
    }
    file.handle = fd;
    file.keeper = keeper;
    return true;
}

open_outcome open_for_reading(const std::string& path, open_file& file)
{
    file = open_file{};
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? open_outcome::missing : open_outcome::failed;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close_quietly(fd);
        return open_outcome::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return open_outcome::not_regular;
    }
    file.keeper = fd;
    return open_outcome::opened;
}

lock_attempt try_lock(const open_file& file, bool exclusive)
{
    for (;;) {
        if (flock(descriptor(file.keeper), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return lock_attempt::taken;
        if (errno == EWOULDBLOCK) return lock_attempt::busy;
        if (errno != EINTR) return lock_attempt::failed;
    }
}

bool still_named_by(const open_file& file, const std::string& path)
{
    struct stat open {}, named {};
    return fstat(descriptor(file.keeper), &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool file_length(const open_file& file, unsigned long long& length)
{
    struct stat status {};
    if (fstat(descriptor(file.keeper), &status) != 0) return false;
    length = static_cast<unsigned long long>(status.st_size);
    return true;
}

long long read_some(const open_file& file, char* buffer, std::size_t capacity)
{
    for (;;) {
        ssize_t got = read(descriptor(file.keeper), buffer, capacity);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool truncate_and_sync(const open_file& file, unsigned long long length)
{
    int fd = descriptor(file.keeper);
    return ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0;
}

bool append_bytes(open_file& file, const char* bytes, std::size_t size)
{
    file_size_signal_ignored guard;
    return write_all(descriptor(file.handle), bytes, size);
}

// The appending descriptor is closed here, and its close checked: after it
// only the keeper holds the lock.
bool sync_appended(open_file& file)
{
    int fd = descriptor(file.handle);
    file.handle = -1;
    if (fsync(fd) != 0) {
        close_quietly(fd);
        return false;
    }
    return close(fd) == 0;
}

bool close_file(open_file& file)
{
    bool closed = file.handle < 0 || close(descriptor(file.handle)) == 0;
    if (file.keeper >= 0) close_quietly(descriptor(file.keeper));  // ends the lock
    file.handle = file.keeper = -1;
    return closed;
}

bool sync_folder_of(const std::string& path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fsync(fd) != 0) {
        close_quietly(fd);
        return false;
    }
    close(fd);
    return true;
}

// Never through a link, and only a file with no other name, owned by the data
// file's owner: in a shared folder another user could plant one that cuts the
// data file short.
journal_state read_journal(const std::string& path, const open_file& data_file, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return journal_state::missing;
        return errno == ELOOP ? journal_state::untrusted : journal_state::unreadable;
    }
    struct stat journal {}, data {};
    bool trusted = fstat(fd, &journal) == 0 && fstat(descriptor(data_file.keeper), &data) == 0 &&
                   S_ISREG(journal.st_mode) && journal.st_nlink == 1 && journal.st_uid == data.st_uid;
    char buffer[64];
    ssize_t got = trusted ? read(fd, buffer, sizeof buffer) : 0;
    close_quietly(fd);
    if (!trusted) return journal_state::untrusted;
    if (got < 0) return journal_state::unreadable;
    text.assign(buffer, static_cast<std::size_t>(got));
    return journal_state::read;
}

bool create_journal(const std::string& path, std::string_view text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (!write_all(fd, text.data(), text.size()) || fsync(fd) != 0) {
        close_quietly(fd);
        return false;
    }
    return close(fd) == 0 && sync_folder_of(path);
}

bool remove_journal(const std::string& path)
{
    return (unlink(path.c_str()) == 0 || errno == ENOENT) && sync_folder_of(path);
}

bool same_file(const std::string& one, const std::string& other)
{
    struct stat first {}, second {};
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

namespace {

constexpr const char* temporary_prefix = ".student-info-";
constexpr std::size_t temporary_name_length = 20;  // the prefix and six random characters

// Where a chain of links ends; the path itself when it is no link.
std::string final_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char link[4096];
        ssize_t size = readlink(path.c_str(), link, sizeof link);
        if (size < 0 || static_cast<std::size_t>(size) == sizeof link) return path;
        std::string to(link, static_cast<std::size_t>(size));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    return path;
}

bool is_leftover_name(const char* name)
{
    return std::strncmp(name, temporary_prefix, std::strlen(temporary_prefix)) == 0 &&
           std::strlen(name) == temporary_name_length;
}

// A new file of an export that crashed is one that no running export holds
// locked, and that is not brand new: an export locks its file just after it
// makes it, and must not lose it in between. Only this user's are removed.
constexpr time_t leftover_age_seconds = 60;

void remove_leftovers(const std::string& folder)
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    time_t now = time(nullptr);
    while (const dirent* entry = readdir(entries)) {
        if (!is_leftover_name(entry->d_name)) continue;
        std::string path = folder + "/" + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            now - status.st_mtime >= leftover_age_seconds && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(entries);
}

// The new file takes the old one's permissions and, where the process may, its
// owner and group; a file that is new gets what the umask leaves of 0666.
bool take_attributes_of(int fd, const std::string& target)
{
    struct stat old {};
    if (stat(target.c_str(), &old) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not permitted: the new file stays this user's.
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}

bool exists_as_other_than_regular(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

bool begin_replacement(const std::string& path, replacement& file)
{
    file = replacement{};
    file.target = final_target(path);
    if (exists_as_other_than_regular(file.target)) {
        int fd = open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        file.handle = fd;
        return fd >= 0;
    }
    std::string folder = folder_of(file.target);
    remove_leftovers(folder);
    std::string temporary = folder + "/" + temporary_prefix + "XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return false;
    file.handle = fd;
    file.temporary = temporary;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !take_attributes_of(fd, file.target)) {
        abandon_replacement(file);
        return false;
    }
    return true;
}

bool write_replacement(replacement& file, std::string_view bytes)
{
    file_size_signal_ignored guard;
    return write_all(descriptor(file.handle), bytes.data(), bytes.size());
}

// Renamed while still locked, so that no other export takes it for a leftover.
bool commit_replacement(replacement& file, open_file*)
{
    int fd = descriptor(file.handle);
    if (file.temporary.empty()) {
        file.handle = -1;
        return close(fd) == 0;
    }
    if (fsync(fd) != 0 || rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        abandon_replacement(file);
        return false;
    }
    file.handle = -1;
    return close(fd) == 0 && sync_folder_of(file.target);
}

void abandon_replacement(replacement& file)
{
    int saved = errno;
    if (file.handle >= 0) close(descriptor(file.handle));
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.handle = -1;
    errno = saved;
}
