/*
 * Makes a temporary folder under /tmp, can put a tmpfs over it, and turns data_file values into
 * files there and back, so that what a run leaves can be compared with a script. A tmpfs has to be
 * mounted before files are laid, since it would hide them, and the data file laid before beside
 * reads its device and inode.
 */
#include "session_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>

#include "tested_program.h"

namespace fs = std::filesystem;

namespace scripted {

session_folder::session_folder()
{
    // mkdtemp writes the folder's name over the X's, so this is a writable array, not a pointer to
    // a literal.
    char name[] = "/tmp/student-info-session-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
}

session_folder::~session_folder()
{
    // Detached, so that the mount goes even should something still use it.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    // With an error_code remove_all reports a failure instead of throwing it out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string session_folder::mount_tmpfs(long size)
{
    std::string options = "size=" + std::to_string(size);
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::strerror(errno);
    mounted_ = true;
    return "";
}

fs::path data_file_path(const fs::path& dir, const session& script)
{
    return dir / platform_text(script.data_file_name, script);
}

void lay_data_file(const fs::path& path, const data_file& file)
{
    switch (file.kind) {
    case file_kind::none: break;
    case file_kind::bytes: std::ofstream(path, std::ios::binary) << file.bytes; break;
    case file_kind::directory: fs::create_directory(path); break;
    case file_kind::link_to_directory:
        fs::create_directory(path.parent_path() / "folder");
        // The target is relative, so it is looked up in the link's own folder.
        fs::create_directory_symlink("folder", path);
        break;
    case file_kind::fifo:
        if (mkfifo(path.c_str(), 0644) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
        break;
    }
}

data_file read_data_file(const fs::path& path)
{
    data_file file;
    // A FIFO is told before anything opens it: opening one that has no writer waits.
    if (fs::is_symlink(path)) {
        // Tested first because is_fifo and is_directory follow links; a link to anything, even a
        // missing target, gets this kind.
        file.kind = file_kind::link_to_directory;
    } else if (fs::is_fifo(path)) {
        file.kind = file_kind::fifo;
    } else if (fs::is_directory(path)) {
        file.kind = file_kind::directory;
    } else if (fs::exists(path)) {
        file.kind = file_kind::bytes;
        std::ifstream in(path, std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return file;
}

data_file beside(const data_file& file, const fs::path& data_path)
{
    data_file laid = file;
    struct stat found {};
    if (file.names_data_file && stat(data_path.c_str(), &found) == 0) {
        // Device 45 and inode 12 add "45 12" and a line end; without a data file the bytes stay as
        // laid.
        laid.bytes += std::to_string(found.st_dev) + " " + std::to_string(found.st_ino) + "\n";
    }
    return laid;
}

}  // namespace scripted
