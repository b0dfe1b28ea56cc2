#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_file.h"
#include "storage/file_access.h"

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

save_result append_records(const char* path, const student* records, int record_count)
{
    // Non-blocking, so that a FIFO of that name cannot hang the program.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return save_result::cannot_open;
    struct stat before {};
    if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        close(fd);
        return save_result::cannot_open;
    }
    file_size_signal_ignored guard;
    const char* bytes = reinterpret_cast<const char*>(records);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(record_count);
    if (!write_all(fd, bytes, size) || fsync(fd) != 0) {
        if (ftruncate(fd, before.st_size) == 0) fsync(fd);
        close(fd);
        return save_result::write_failed;
    }
    if (close(fd) != 0) {
        if (truncate(path, before.st_size) != 0) {
            // Nothing more can be done; the failure is reported all the same.
        }
        return save_result::write_failed;
    }
    return save_result::saved;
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
