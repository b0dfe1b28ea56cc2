#include "storage/new_data_file.h"

#include "storage/data_file.h"
#include "storage/lock_wait.h"

namespace {

open_request new_file_request()
{
    open_request request;
    request.access = file_access::write;
    request.creation = file_creation::exclusive;
    request.follow_links = false;
    return request;
}

// Written whole and durable, with the lock held from before the first byte.
bool write_locked(open_file& made, std::string_view records)
{
    return wait_for_lock(made, true, notice_to::output) == lock_wait::taken && write_all(made.keeper, records) &&
           sync(made.keeper);
}

}  // namespace

new_file_outcome write_new_data_file(const std::string& path, std::string_view records)
{
    open_file made;
    switch (open_path(path, new_file_request(), made.keeper)) {
    case open_status::opened: break;
    case open_status::exists: return new_file_outcome::exists;
    case open_status::missing:
    case open_status::not_regular:
    case open_status::failed: return new_file_outcome::failed;
    }
    bool written = write_locked(made, records);
    if (written) {
        written = close_file(made) && sync_folder_of(path);
    } else {
        kept_error failure;
        close_file(made);
    }
    if (written) return new_file_outcome::written;
    // What is left of it goes, so that the name is free for another try.
    kept_error failure;
    if (remove_path(path) == removal::removed) sync_folder_of(path);
    return new_file_outcome::failed;
}
