// Which temporary names are a replacement's, how they are drawn, and when
// such a file is one that a crash left behind.
#include "storage/temporary_files.h"

#include <ctime>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view temporary_prefix = ".student-info-";
constexpr std::size_t random_characters = 6;
constexpr int naming_tries = 100;

// A new file left by a replacement that crashed is one that no running
// replacement holds locked, and that is not brand new: a replacement locks its
// file just after it makes it, and must not lose it in between. Only this
// user's are removed. A second name of the file this replacement holds
// locked is a backup's that a replacement of it stopped before renaming:
// only the lock's holder makes one, and removing it takes away a name, not
// the file, which has another.
constexpr long long leftover_age_seconds = 60;

bool is_temporary_name(const std::string& name)
{
    return name.size() == temporary_prefix.size() + random_characters &&
           name.compare(0, temporary_prefix.size(), temporary_prefix) == 0;
}

bool is_leftover(native_file file, const file_identity* locked)
{
    file_identity found;
    if (!identity_of(file, found) || found.kind != file_kind::regular) return false;
    if (locked != nullptr && same_file_identity(found, *locked)) return found.links > 1;
    if (found.has_owner && found.owner != own_owner()) return false;
    if (static_cast<long long>(std::time(nullptr)) - found.modified < leftover_age_seconds) return false;
    return try_lock(file, true) == lock_attempt::taken;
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

void remove_leftovers(const std::string& folder, const file_identity* locked)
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
        if (is_leftover(file, locked)) remove_path(path);
        close_handle(file);
    }
}

bool create_temporary(const std::string& folder, unsigned mode, native_file& file, std::string& name)
{
    open_request request;
    request.access = file_access::write;
    request.creation = file_creation::exclusive;
    request.mode = mode & 0777;
    request.follow_links = false;
    request.renamed_while_open = true;
    std::mt19937 random(random_seed());
    for (int attempt = 0; attempt < naming_tries; ++attempt) {
        std::string path = path_in(folder, random_name(random));
        open_status created = open_path(path, request, file);
        if (created == open_status::exists) continue;
        if (created != open_status::opened) return false;
        if (try_lock(file, true) == lock_attempt::taken) {
            name = path;
            return true;
        }
        kept_error failure;
        close_handle(file);
        file = no_file;
        remove_path(path);
        return false;
    }
    return false;
}

link_status link_under_temporary_name(const std::string& existing, const std::string& folder, std::string& name)
{
    std::mt19937 random(random_seed());
    link_status made = link_status::failed;
    for (int attempt = 0; attempt < naming_tries; ++attempt) {
        name = path_in(folder, random_name(random));
        made = make_hard_link(existing, name);
        if (made != link_status::exists) return made;
    }
    return made;
}
