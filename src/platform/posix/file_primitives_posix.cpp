// The file primitives on POSIX: descriptors, flock, fsync of files and folders.
// Every failure leaves errno as the failing call set it, for the reason shown.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file_primitives.h"

namespace {

int descriptor(native_file file)
{
    return static_cast<int>(file);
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

int open_flags(const open_request& request)
{
    int flags = O_CLOEXEC;
    switch (request.access) {
    case file_access::read: flags |= O_RDONLY; break;
    case file_access::write: flags |= O_WRONLY; break;
    case file_access::read_write: flags |= O_RDWR; break;
    }
    switch (request.creation) {
    case file_creation::none: break;
    case file_creation::exclusive: flags |= O_CREAT | O_EXCL; break;
    case file_creation::if_missing: flags |= O_CREAT; break;
    }
    if (request.append) flags |= O_APPEND;
    if (!request.follow_links) flags |= O_NOFOLLOW;
    if (!request.wait_for_peer) flags |= O_NONBLOCK;
    return flags;
}

// A folder opened to write, a FIFO without a reader and a link not followed
// are refused before anything is opened.
open_status failed_open(const open_request& request)
{
    if (errno == ENOENT) return open_status::missing;
    if (errno == EEXIST) return open_status::exists;
    bool not_regular = (errno == ELOOP && !request.follow_links) ||
                       (request.regular_only && (errno == EISDIR || errno == ENXIO));
    return not_regular ? open_status::not_regular : open_status::failed;
}

file_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode)) return file_kind::regular;
    if (S_ISDIR(mode)) return file_kind::directory;
    return S_ISLNK(mode) ? file_kind::link : file_kind::other;
}

void describe(const struct stat& status, file_identity& identity)
{
    identity.kind = kind_of(status.st_mode);
    identity.device = static_cast<unsigned long long>(status.st_dev);
    identity.index = static_cast<unsigned long long>(status.st_ino);
    identity.links = static_cast<unsigned long long>(status.st_nlink);
    identity.size = static_cast<unsigned long long>(status.st_size);
    identity.modified = static_cast<long long>(status.st_mtime);
    identity.mode = static_cast<unsigned>(status.st_mode & 07777);
    identity.has_owner = true;
    identity.owner = std::to_string(status.st_uid);
    identity.group = std::to_string(status.st_gid);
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

open_status open_path(const std::string& path, const open_request& request, native_file& file)
{
    file = no_file;
    int fd = open(path.c_str(), open_flags(request), request.mode);
    if (fd < 0) return failed_open(request);
    if (request.regular_only && !is_regular(fd)) {
        kept_error failure;
        close(fd);
        return errno == EISDIR || errno == EINVAL ? open_status::not_regular : open_status::failed;
    }
    file = fd;
    return open_status::opened;
}

bool duplicate(native_file file, native_file& copy)
{
    int fd = fcntl(descriptor(file), F_DUPFD_CLOEXEC, 0);
    copy = fd < 0 ? no_file : fd;
    return fd >= 0;
}

bool close_handle(native_file file)
{
    return close(descriptor(file)) == 0;
}

bool identity_of(native_file file, file_identity& identity)
{
    struct stat status {};
    if (fstat(descriptor(file), &status) != 0) return false;
    describe(status, identity);
    return true;
}

bool identity_of_path(const std::string& path, bool follow_links, file_identity& identity)
{
    struct stat status {};
    if ((follow_links ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return false;
    describe(status, identity);
    return true;
}

std::string own_owner()
{
    return std::to_string(geteuid());
}

bool is_shared_sticky_folder(const file_identity& folder)
{
    return folder.kind == file_kind::directory && (folder.mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

bool link_target(const std::string& path, std::string& target)
{
    char link[4096];
    ssize_t size = readlink(path.c_str(), link, sizeof link);
    if (size < 0 || static_cast<std::size_t>(size) == sizeof link) return false;
    target.assign(link, static_cast<std::size_t>(size));
    return true;
}

long long read_some(native_file file, char* buffer, std::size_t capacity)
{
    for (;;) {
        ssize_t got = read(descriptor(file), buffer, capacity);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool rewind(native_file file)
{
    return lseek(descriptor(file), 0, SEEK_SET) == 0;
}

bool write_all(native_file file, std::string_view bytes)
{
    file_size_signal_ignored guard;
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = write(descriptor(file), next, left);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        next += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

// The descriptor was opened to append: every write goes to the end.
bool append_all(native_file file, std::string_view bytes)
{
    return write_all(file, bytes);
}

bool truncate_to(native_file file, unsigned long long length)
{
    return ftruncate(descriptor(file), static_cast<off_t>(length)) == 0;
}

bool sync(native_file file)
{
    return fsync(descriptor(file)) == 0;
}

lock_attempt try_lock(native_file file, bool exclusive)
{
    for (;;) {
        if (flock(descriptor(file), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return lock_attempt::taken;
        if (errno == EWOULDBLOCK) return lock_attempt::busy;
        if (errno != EINTR) return lock_attempt::failed;
    }
}

void unlock(native_file file)
{
    flock(descriptor(file), LOCK_UN);
}

bool set_mode(native_file file, unsigned mode)
{
    return fchmod(descriptor(file), static_cast<mode_t>(mode)) == 0;
}

namespace {

// An owner or group as identity_of writes it: decimal digits. Read by hand:
// std::stoul would bring the C library's number parsing, and its locale
// tables, into the pages every save touches.
unsigned long long numeric_id(const std::string& digits)
{
    unsigned long long id = 0;
    for (char digit : digits) id = id * 10 + static_cast<unsigned>(digit - '0');
    return id;
}

}  // namespace

// Owner and group where the process may set them, else the group alone.
void set_owner(native_file file, const file_identity& like)
{
    auto owner = static_cast<uid_t>(numeric_id(like.owner));
    auto group = static_cast<gid_t>(numeric_id(like.group));
    if (fchown(descriptor(file), owner, group) != 0 && fchown(descriptor(file), static_cast<uid_t>(-1), group) != 0) {
        // Not permitted: the file stays this user's.
    }
}

removal remove_path(const std::string& path)
{
    if (unlink(path.c_str()) == 0) return removal::removed;
    return errno == ENOENT ? removal::missing : removal::failed;
}

// The rename is made while the file is still open, and its close checked.
bool rename_over(native_file from_file, const std::string& from, const std::string& to, native_file*)
{
    if (rename(from.c_str(), to.c_str()) != 0) {
        kept_error failure;
        close(descriptor(from_file));
        return false;
    }
    return close(descriptor(from_file)) == 0;
}

// linkat with no flags gives a link at existing a second name, not its target.
link_status make_hard_link(const std::string& existing, const std::string& name)
{
    if (linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0) == 0) return link_status::made;
    if (errno == EEXIST) return link_status::exists;
    // EPERM: a file system without hard links (FAT), or Linux's
    // fs.protected_hardlinks; EMLINK: too many links already.
    bool unsupported = errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP ||
                       errno == EOPNOTSUPP || errno == ENOSYS;
    return unsupported ? link_status::unsupported : link_status::failed;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return false;
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(entries);
    return true;
}

bool sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fsync(fd) != 0) {
        kept_error failure;
        close(fd);
        return false;
    }
    close(fd);
    return true;
}

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string path_in(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

unsigned long last_error_code()
{
    return static_cast<unsigned long>(errno);
}

void restore_error_code(unsigned long code)
{
    errno = static_cast<int>(code);
}
