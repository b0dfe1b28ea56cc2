// The folder a session runs in, and the files it lays there and finds after.
#pragma once

#include <filesystem>
#include <string>

#include "session_parser.h"

namespace scripted {

// A temporary folder to run a session in, on a small tmpfs when the session
// asks for one; unmounted and removed however the test ends, a timeout included.
class session_folder {
public:
    session_folder();
    ~session_folder();

    session_folder(const session_folder&) = delete;
    session_folder& operator=(const session_folder&) = delete;

    // Mounts a tmpfs of size bytes on the folder; empty, or why it cannot.
    std::string mount_tmpfs(long size);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// Where the session's data file is in dir, named as the program meets it.
std::filesystem::path data_file_path(const std::filesystem::path& dir, const session& script);

void lay_data_file(const std::filesystem::path& path, const data_file& file);

data_file read_data_file(const std::filesystem::path& path);

// The file as it is laid or found beside the data file at data_path: a
// journal's bytes end with the data file's device and inode.
data_file beside(const data_file& file, const std::filesystem::path& data_path);

}  // namespace scripted
