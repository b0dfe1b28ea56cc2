/*
 * Carries out saves and reads as steps over the file primitives, with the state of an open file
 * kept in its open_file. Opening for a save fills both handles, opening for reading only keeper.
 * Appending and its sync go through handle; locking, reading, measuring and cutting go through
 * keeper, so they still work once sync_appended or close_writer has ended the writing. close_file
 * comes last and ends both.
 */
#include "storage/data_file.h"

namespace {

// Others may create and remove the file while this one tries.
constexpr int open_tries = 100;

open_request saving_request(saving_open how, file_creation creation)
{
    open_request request;
    request.access = how.reading ? file_access::read_write : file_access::write;
    request.creation = creation;
    request.append = true;
    request.regular_only = true;
    return request;
}

// The data file, opened to append and created when missing. A link to a file
// that does not exist yet is followed, and the file made where it points.
open_status open_or_create(const std::string& path, saving_open how, native_file& handle, bool& created)
{
    open_status opened = open_status::failed;
    // Another try is needed only when the file was missing at the first open and there at the
    // second, and is no link.
    for (int attempt = 0; attempt < open_tries; ++attempt) {
        opened = open_path(path, saving_request(how, file_creation::none), handle);
        if (opened != open_status::missing || !how.create) return opened;
        // Exclusive creation succeeds only if this call made the file, which is what lets created
        // be trusted here.
        opened = open_path(path, saving_request(how, file_creation::exclusive), handle);
        created = opened == open_status::opened;
        if (opened != open_status::exists) return opened;
        // A link to no file gives missing, then exists, on every try, so the link itself is looked
        // at and then opened with a creation that follows it.
        file_identity named;
        if (identity_of_path(path, false, named) && named.kind == file_kind::link) {
            opened = open_path(path, saving_request(how, file_creation::if_missing), handle);
            created = opened == open_status::opened;
            return opened;
        }
    }
    return opened;
}

// A status of exists, left when all tries ran out, counts as failed.
open_outcome outcome_of(open_status opened)
{
    switch (opened) {
    case open_status::opened: return open_outcome::opened;
    case open_status::missing: return open_outcome::missing;
    case open_status::not_regular: return open_outcome::not_regular;
    case open_status::exists:
    case open_status::failed: break;
    }
    return open_outcome::failed;
}

}  // namespace

open_outcome open_for_saving(const std::string& path, open_file& file, saving_open how)
{
    // Old handles are overwritten, not closed, so file must not be open on entry.
    file = open_file{};
    native_file handle = no_file;
    open_status opened = open_or_create(path, how, handle, file.created);
    if (opened != open_status::opened) return outcome_of(opened);
    native_file keeper = no_file;
    if (!duplicate(handle, keeper)) {
        kept_error failure;
        close_handle(handle);
        return open_outcome::failed;
    }
    file.handle = handle;
    file.keeper = keeper;
    return open_outcome::opened;
}

open_outcome open_for_reading(const std::string& path, open_file& file)
{
    file = open_file{};
    open_request request;
    request.regular_only = true;
    return outcome_of(open_path(path, request, file.keeper));
}

lock_attempt try_lock(const open_file& file, bool exclusive)
{
    return try_lock(file.keeper, exclusive);
}

bool still_named_by(const open_file& file, const std::string& path)
{
    // Links are followed here, so a path that is a link matches the file it leads to; a path that
    // names nothing gives false.
    file_identity open, named;
    return identity_of(file.keeper, open) && identity_of_path(path, true, named) && same_file_identity(open, named);
}

bool file_length(const open_file& file, unsigned long long& length)
{
    file_identity identity;
    if (!identity_of(file.keeper, identity)) return false;
    length = identity.size;
    return true;
}

long long read_some(const open_file& file, char* buffer, std::size_t capacity)
{
    return read_some(file.keeper, buffer, capacity);
}

bool rewind(const open_file& file)
{
    return rewind(file.keeper);
}

bool truncate_and_sync(const open_file& file, unsigned long long length)
{
    // The sync runs only if the cut succeeded, so true means both were done.
    return truncate_to(file.keeper, length) && sync(file.keeper);
}

bool append_bytes(open_file& file, const char* bytes, std::size_t size)
{
    return append_all(file.handle, std::string_view(bytes, size));
}

bool sync_appended(open_file& file)
{
    // Whether or not the sync succeeds, handle is closed and keeper stays open, so the caller can
    // still cut the file back under the lock.
    if (!sync(file.handle)) {
        kept_error failure;
        close_writer(file);
        return false;
    }
    return close_writer(file);
}

bool close_writer(open_file& file)
{
    native_file handle = file.handle;
    // Cleared before the close, so a second call finds no_file, closes nothing and returns true.
    file.handle = no_file;
    return handle == no_file || close_handle(handle);
}

// Unlocked first: where the system ends a lock only when it gets to the close,
// the next program would otherwise wait for nothing.
bool close_file(open_file& file)
{
    // The result comes from this close alone; after sync_appended nothing is left to close and it
    // is true.
    bool closed = close_writer(file);
    if (file.keeper != no_file) {
        kept_error failure;
        unlock(file.keeper);
        close_handle(file.keeper);
    }
    file.keeper = no_file;
    return closed;
}

bool sync_folder_of(const std::string& path)
{
    return sync_folder(folder_of(path));
}

bool same_file(const std::string& one, const std::string& other)
{
    // Both paths must exist: a missing file is not even the same as itself.
    file_identity first, second;
    return identity_of_path(one, true, first) && identity_of_path(other, true, second) &&
           same_file_identity(first, second);
}
