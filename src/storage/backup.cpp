// The steps of a backup, ordered so that the new data file can follow it
// at once: the backup is whole and named on disk before make_backup returns.
#include "storage/backup.h"

#include <string_view>
#include <vector>

#include "storage/temporary_files.h"

namespace {

constexpr std::string_view backup_suffix = ".bak";
constexpr std::size_t copy_block = 1 << 20;

// Opened to be renamed (Windows renames the open file); removed when it cannot be.
bool open_to_rename(const std::string& name, native_file& file)
{
    open_request request;
    request.follow_links = false;
    request.renamed_while_open = true;
    if (open_path(name, request, file) == open_status::opened) return true;
    kept_error failure;
    remove_path(name);
    return false;
}

bool copy_bytes(const std::string& path, native_file to)
{
    open_request request;
    request.follow_links = false;
    request.regular_only = true;
    native_file from = no_file;
    if (open_path(path, request, from) != open_status::opened) return false;
    std::vector<char> buffer(copy_block);
    bool copied = true;
    for (;;) {
        long long got = read_some(from, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 || !write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            copied = false;
            break;
        }
    }
    kept_error failure;
    close_handle(from);
    return copied;
}

// With the old file's permissions (and owner, where the process may set it), synced.
bool copy_under_temporary_name(const std::string& target, const file_identity& old, const std::string& folder,
                               native_file& copy, std::string& name)
{
    if (!create_temporary(folder, old.mode, copy, name)) return false;
    set_owner(copy, old);
    if (set_mode(copy, old.mode) && copy_bytes(target, copy) && sync(copy)) return true;
    kept_error failure;
    close_handle(copy);
    remove_path(name);
    return false;
}

// The old file under a new temporary name, open: a second name of it, or a
// copy where the file system gives it none.
bool backup_under_temporary_name(const std::string& target, const file_identity& old, const std::string& folder,
                                 native_file& made, std::string& name)
{
    switch (link_under_temporary_name(target, folder, name)) {
    case link_status::made: return open_to_rename(name, made);
    case link_status::unsupported: return copy_under_temporary_name(target, old, folder, made, name);
    case link_status::exists:
    case link_status::failed: break;
    }
    return false;
}

}  // namespace

// A backup that is the old file already, a second name of it (one that a
// replacement left which stopped before its own rename), is kept: a rename
// of one name of a file over another of it would do nothing.
bool make_backup(const std::string& target, const file_identity& old)
{
    std::string backup = target + std::string(backup_suffix);
    std::string folder = folder_of(target);
    file_identity named;
    if (identity_of_path(backup, false, named) && same_file_identity(named, old) && named.links > 1) {
        return sync_folder(folder);
    }
    native_file made = no_file;
    std::string name;
    if (!backup_under_temporary_name(target, old, folder, made, name)) return false;
    // Never followed: a link of that name is replaced, its target left alone.
    if (!rename_over(made, name, backup, nullptr)) {
        kept_error failure;
        remove_path(name);
        return false;
    }
    return sync_folder(folder);
}
