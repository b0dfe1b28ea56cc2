#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_file.h"
#include "storage/file_access.h"
#include "storage/journal.h"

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

}  // namespace

namespace {

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder's entries (a new file's name, a removed one's absence) durable.
bool sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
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

bool read_small_file(const std::string& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[64];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got < 0) return false;
    text.assign(buffer, static_cast<std::size_t>(got));
    return true;
}

bool remove_journal(const std::string& journal, const std::string& folder)
{
    return (unlink(journal.c_str()) == 0 || errno == ENOENT) && sync_folder(folder);
}

bool write_journal(const std::string& journal, const std::string& folder, off_t length)
{
    int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::string text = journal_text(static_cast<unsigned long long>(length));
    bool written = write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    return written && sync_folder(folder);
}

// Puts the file back to the length an earlier, cut-short save found it at; a
// journal that this program did not write is only removed.
bool recover_from_journal(int fd, const std::string& journal, const std::string& folder)
{
    std::string text;
    if (!read_small_file(journal, text)) return errno == ENOENT;
    unsigned long long length = 0;
    struct stat file {};
    if (parse_journal(text, length) && fstat(fd, &file) == 0 &&
        length <= static_cast<unsigned long long>(file.st_size)) {
        if (ftruncate(fd, static_cast<off_t>(length)) != 0 || fsync(fd) != 0) return false;
    }
    return remove_journal(journal, folder);
}

// The save itself, while this program holds the lock through keeper: writes
// through fd, which it closes, and on any failure puts the file back.
save_result save_locked(int fd, int keeper, const std::string& path, const char* bytes, std::size_t size,
                        bool created)
{
    std::string journal = journal_path(path);
    std::string folder = folder_of(path);
    struct stat before {};
    bool ready = recover_from_journal(keeper, journal, folder) && fstat(keeper, &before) == 0 &&
                 (!created || sync_folder(folder));
    if (!ready || (size > 0 && !write_journal(journal, folder, before.st_size))) {
        if (ready) remove_journal(journal, folder);  // nothing was written: it would undo nothing
        close(fd);
        return save_result::write_failed;
    }
    if (size == 0) return close(fd) == 0 ? save_result::saved : save_result::write_failed;
    file_size_signal_ignored guard;
    bool written = write_all(fd, bytes, size) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && remove_journal(journal, folder)) return save_result::saved;
    // The journal stays until the file is back as it was, so that a crash
    // here is mended by the next save.
    if (ftruncate(keeper, before.st_size) == 0 && fsync(keeper) == 0) remove_journal(journal, folder);
    return save_result::write_failed;
}

}  // namespace

save_result append_records(const char* path, const student* records, int record_count)
{
    bool created = false;
    int fd = open_data_file(path, created);
    if (fd < 0) return save_result::cannot_open;
    struct stat file {};
    // A second descriptor of the same open file keeps the lock while fd is
    // closed and checked, and rolls back through it if need be.
    int keeper = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) ? dup(fd) : -1;
    if (keeper < 0 || !lock_exclusively(keeper)) {
        if (keeper >= 0) close(keeper);
        close(fd);
        return save_result::cannot_open;
    }
    const char* bytes = reinterpret_cast<const char*>(records);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(record_count);
    save_result result = save_locked(fd, keeper, path, bytes, size, created);
    close(keeper);  // ends the lock
    return result;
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
    if (error != 0) reason = std::strerror(error);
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
        reason = std::strerror(errno);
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
        reason = std::strerror(error);
    }
    return written;
}
