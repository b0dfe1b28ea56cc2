#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file_primitives.h"
#include "text/system_error.h"

namespace {

bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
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
// so that a FIFO of that name cannot hang the program.
int open_data_file(const char* path, bool& created)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        int fd = open(path, flags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
    }
}

// Waits until no other save runs on the file.
bool lock_exclusively(int fd)
{
    for (;;) {
        if (flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

}  // namespace

// A second descriptor of the same open file keeps the lock while the first is
// closed and checked, and rolls back through it if need be.
bool open_and_lock(const char* path, locked_file& file)
{
    int fd = open_data_file(path, file.created);
    if (fd < 0) return false;
    struct stat status {};
    int keeper = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? dup(fd) : -1;
    if (keeper < 0 || !lock_exclusively(keeper)) {
        if (keeper >= 0) close(keeper);
        close(fd);
        return false;
    }
    file.handle = fd;
    file.keeper = keeper;
    return true;
}

bool file_length(const locked_file& file, unsigned long long& length)
{
    struct stat status {};
    if (fstat(descriptor(file.keeper), &status) != 0) return false;
    length = static_cast<unsigned long long>(status.st_size);
    return true;
}

bool truncate_and_sync(const locked_file& file, unsigned long long length)
{
    int fd = descriptor(file.keeper);
    return ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0;
}

bool append_and_sync(locked_file& file, const char* bytes, std::size_t size)
{
    file_size_signal_ignored guard;
    int fd = descriptor(file.handle);
    file.handle = -1;
    bool written = write_all(fd, bytes, size) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

bool close_and_unlock(locked_file& file)
{
    bool closed = file.handle < 0 || close(descriptor(file.handle)) == 0;
    if (file.keeper >= 0) close(descriptor(file.keeper));  // ends the lock
    file.handle = file.keeper = -1;
    return closed;
}

bool sync_folder_of(const std::string& path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

small_file read_small_file(const std::string& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? small_file::missing : small_file::unreadable;
    char buffer[64];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got < 0) return small_file::unreadable;
    text.assign(buffer, static_cast<std::size_t>(got));
    return small_file::read;
}

bool write_small_file(const std::string& path, std::string_view text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    return written && sync_folder_of(path);
}

bool remove_file_durably(const std::string& path)
{
    return (unlink(path.c_str()) == 0 || errno == ENOENT) && sync_folder_of(path);
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat file {};
    int error = fd < 0 ? errno : fstat(fd, &file) != 0 ? errno : S_ISDIR(file.st_mode) ? EISDIR : 0;
    char chunk[65536];
    while (error == 0) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (fd >= 0) close(fd);
    if (error != 0) reason = system_error_text(error);
    return error == 0;
}

bool same_file(const std::string& one, const std::string& other)
{
    struct stat first {}, second {};
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string& reason)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        reason = system_error_text(errno);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        reason = system_error_text(error);
    }
    return written;
}
