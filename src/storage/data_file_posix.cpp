#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_file.h"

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
