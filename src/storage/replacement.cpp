// How a file is replaced: the new file's name and permissions, the files that
// replacements which crashed left behind, links, and the order of the steps
// that keeps every state a crash may leave whole; what an export writes into
// directly instead.
#include "storage/replacement.h"

#include <ctime>
#include <random>

namespace {

constexpr std::string_view temporary_prefix = ".student-info-";
constexpr std::size_t random_characters = 6;
constexpr int naming_tries = 100;
constexpr int link_hops = 40;

// A new file left by a replacement that crashed is one that no running
// replacement holds locked, and that is not brand new: a replacement locks its
// file just after it makes it, and must not lose it in between. Only this
// user's are removed.
constexpr long long leftover_age_seconds = 60;

bool is_temporary_name(const std::string& name)
{
    return name.size() == temporary_prefix.size() + random_characters &&
           name.compare(0, temporary_prefix.size(), temporary_prefix) == 0;
}

bool is_leftover(native_file file)
{
    file_identity found;
    if (!identity_of(file, found) || found.kind != file_kind::regular) return false;
    if (found.has_owner && found.owner != own_owner()) return false;
    if (static_cast<long long>(std::time(nullptr)) - found.modified < leftover_age_seconds) return false;
    return try_lock(file, true) == lock_attempt::taken;
}

void remove_leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    if (!list_folder(folder, names)) return;
    open_request request;
    request.follow_links = false;
    request.regular_only = true;
    for (const std::string& name : names) {
        if (!is_temporary_name(name)) continue;
        std::string path = path_in(folder, name);
        native_file file = no_file;
        if (open_path(path, request, file) != open_status::opened) continue;
        if (is_leftover(file)) remove_path(path);
        close_handle(file);
    }
}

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

std::string random_name(std::mt19937& random)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name(temporary_prefix);
    for (std::size_t i = 0; i < random_characters; ++i) name += letters[pick(random)];
    return name;
}

unsigned random_seed()
{
    try {
        return std::random_device{}();
    } catch (...) {
        // No source of randomness: the names need only differ, and the new
        // file is made exclusively whatever its name.
        return static_cast<unsigned>(std::time(nullptr));
    }
}

}  // namespace

bool replacement::begin(const std::string& path)
{
    abandon();
    write_failed_ = false;
    target_ = final_target(path);
    old_exists_ = identity_of_path(target_, true, old_);
    if (!old_exists_ || old_.kind == file_kind::regular) return begin_new_file(folder_of(target_));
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
    if (!old_exists_ || named.kind == file_kind::regular) {
        old_ = named;
        return begin_new_file(folder_of(path));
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

bool replacement::begin_new_file(const std::string& folder)
{
    remove_leftovers(folder);
    if (!create_new_file(folder)) return false;
    // Locked while it exists under its temporary name, so that no other
    // replacement takes it for a leftover.
    if (try_lock(file_, true) != lock_attempt::taken || !take_attributes()) {
        abandon();
        return false;
    }
    return true;
}

// Never more open than the file it replaces, even before its permissions are set.
bool replacement::create_new_file(const std::string& folder)
{
    open_request request;
    request.access = file_access::write;
    request.creation = file_creation::exclusive;
    request.mode = old_exists_ ? (old_.mode & 0777) : 0666;
    request.follow_links = false;
    request.renamed_while_open = true;
    std::mt19937 random(random_seed());
    for (int attempt = 0; attempt < naming_tries; ++attempt) {
        std::string name = path_in(folder, random_name(random));
        open_status created = open_path(name, request, file_);
        if (created == open_status::opened) {
            temporary_ = name;
            return true;
        }
        if (created != open_status::exists) return false;
    }
    return false;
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
    if (!sync(file)) {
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
                             native_file* held)
{
    replacement out;
    if (!out.begin(path)) return replace_outcome::failed;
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
