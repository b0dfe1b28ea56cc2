// How a file is replaced: the new file's permissions, links, the order of the
// steps (the backup among them) that keeps every state a crash may leave
// whole; what an export writes into directly instead.
#include "storage/replacement.h"

#include "storage/backup.h"
#include "storage/temporary_files.h"

namespace {

constexpr int link_hops = 40;

// Where a chain of links ends; the path itself when it is no link. Only for
// the data file (--edit, --repair): it must be replaced all at once, so the
// file a link leads to is found, to rename over it. An export lets the system
// follow links instead.
std::string final_target(std::string path)
{
    for (int hop = 0; hop < link_hops; ++hop) {
        file_identity named;
        std::string to;
        if (!identity_of_path(path, false, named) || named.kind != file_kind::link || !link_target(path, to) ||
            to.empty()) {
            return path;
        }
        path = to[0] == '/' ? to : path_in(folder_of(path), to);
    }
    return path;
}

}  // namespace

bool replacement::begin(const std::string& path, const native_file* held, keep_old keep)
{
    abandon();
    write_failed_ = false;
    keep_backup_ = keep == keep_old::as_backup;
    target_ = final_target(path);
    old_exists_ = identity_of_path(target_, true, old_);
    if (!old_exists_ || old_.kind == file_kind::regular) return begin_new_file(folder_of(target_), held);
    open_request direct;
    direct.access = file_access::write;
    direct.wait_for_peer = true;
    return open_path(target_, direct, file_) == open_status::opened;
}

// OUT absent or a regular file: replaced as the data file is. A link or what
// is not a regular file: opened as named, the system following any link.
bool replacement::begin_output(const std::string& path)
{
    abandon();
    write_failed_ = false;
    target_ = path;
    file_identity named;
    old_exists_ = identity_of_path(path, false, named);
    keep_backup_ = false;
    if (!old_exists_ || named.kind == file_kind::regular) {
        old_ = named;
        return begin_new_file(folder_of(path), nullptr);
    }
    old_exists_ = false;
    return open_to_write_into(path, named.kind == file_kind::link);
}

// A link to nothing gets its target made, and a regular file it leads to is
// emptied first, as a shell's > does.
bool replacement::open_to_write_into(const std::string& path, bool link)
{
    open_request request;
    request.access = file_access::write;
    request.creation = link ? file_creation::if_missing : file_creation::none;
    request.wait_for_peer = true;
    if (open_path(path, request, file_) != open_status::opened) return false;
    file_identity opened;
    if (!identity_of(file_, opened)) {
        abandon();
        return false;
    }
    in_place_ = opened.kind == file_kind::regular;
    if (in_place_ && !truncate_to(file_, 0)) {
        abandon();
        return false;
    }
    return true;
}

bool replacement::begin_new_file(const std::string& folder, const native_file* held)
{
    file_identity locked;
    bool holding = held != nullptr && *held != no_file && identity_of(*held, locked);
    remove_leftovers(folder, holding ? &locked : nullptr);
    if (!create_temporary(folder, old_exists_ ? old_.mode : 0666, file_, temporary_)) return false;
    if (!take_attributes()) {
        abandon();
        return false;
    }
    return true;
}

// A file that is new gets what the umask leaves of 0666 when it is made.
bool replacement::take_attributes()
{
    if (!old_exists_) return true;
    set_owner(file_, old_);
    return set_mode(file_, old_.mode);
}

bool replacement::write(std::string_view bytes)
{
    if (write_all(file_, bytes)) return true;
    write_failed_ = true;
    return false;
}

bool replacement::commit(native_file* held)
{
    native_file file = file_;
    file_ = no_file;
    if (temporary_.empty()) return close_written_into(file);
    if (!sync(file) || (keep_backup_ && old_exists_ && !make_backup(target_, old_))) {
        kept_error failure;
        close_handle(file);
        abandon();
        return false;
    }
    // Renamed while still locked: the lock ends with the close that follows.
    if (!rename_over(file, temporary_, target_, held)) {
        abandon();
        return false;
    }
    temporary_.clear();
    return sync_folder(folder_of(target_));
}

// A regular file written into is made durable; a device or a FIFO is left
// to itself.
bool replacement::close_written_into(native_file file)
{
    if (in_place_ && !sync(file)) {
        kept_error failure;
        close_handle(file);
        return false;
    }
    return close_handle(file);
}

void replacement::abandon()
{
    kept_error failure;
    if (file_ != no_file) close_handle(file_);
    if (!temporary_.empty()) remove_path(temporary_);
    file_ = no_file;
    temporary_.clear();
    in_place_ = false;
}

namespace {

replace_outcome fill_and_commit(replacement& out, const std::function<bool(replacement&)>& fill, native_file* held)
{
    if (!fill(out)) return out.write_failed() ? replace_outcome::failed : replace_outcome::content_failed;
    return out.commit(held) ? replace_outcome::replaced : replace_outcome::failed;
}

}  // namespace

replace_outcome replace_file(const std::string& path, const std::function<bool(replacement&)>& fill,
                             native_file* held, keep_old keep)
{
    replacement out;
    if (!out.begin(path, held, keep)) return replace_outcome::failed;
    return fill_and_commit(out, fill, held);
}

replace_outcome replace_output(const std::string& path, const std::function<bool(replacement&)>& fill)
{
    replacement out;
    if (!out.begin_output(path)) return replace_outcome::failed;
    return fill_and_commit(out, fill, nullptr);
}

// The rule the system applies as it follows a link in such a folder.
bool is_planted_link(const std::string& path)
{
    file_identity link;
    file_identity folder;
    if (!identity_of_path(path, false, link) || link.kind != file_kind::link || !link.has_owner) return false;
    if (!identity_of_path(folder_of(path), true, folder) || !is_shared_sticky_folder(folder)) return false;
    return link.owner != own_owner() && link.owner != folder.owner;
}
