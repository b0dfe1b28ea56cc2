#include "storage/journal.h"

namespace {

constexpr std::string_view journal_mark = "student-info journal\n";
constexpr std::size_t longest_journal = 64;  // the mark and a length, with room to spare

bool same_owner(const file_identity& one, const file_identity& other)
{
    return !one.has_owner || !other.has_owner || one.owner == other.owner;
}

bool is_trusted(native_file journal, const open_file& data_file)
{
    file_identity found, data;
    return identity_of(journal, found) && identity_of(data_file.keeper, data) && found.kind == file_kind::regular &&
           found.links == 1 && same_owner(found, data);
}

open_request journal_request(file_access access, file_creation creation)
{
    open_request request;
    request.access = access;
    request.creation = creation;
    request.mode = 0600;
    request.follow_links = false;
    request.regular_only = true;
    return request;
}

}  // namespace

std::string journal_path(const std::string& data_path)
{
    return data_path + "-journal";
}

std::string journal_text(unsigned long long length)
{
    return std::string(journal_mark) + std::to_string(length) + "\n";
}

bool parse_journal(std::string_view text, unsigned long long& length)
{
    if (text.substr(0, journal_mark.size()) != journal_mark) return false;
    std::string_view number = text.substr(journal_mark.size());
    if (number.size() < 2 || number.size() > 21 || number.back() != '\n') return false;
    number.remove_suffix(1);
    unsigned long long value = 0;
    for (char digit : number) {
        if (digit < '0' || digit > '9') return false;
        unsigned long long next = value * 10 + static_cast<unsigned>(digit - '0');
        if (next / 10 != value) return false;  // more than the type holds
        value = next;
    }
    length = value;
    return true;
}

journal_state read_journal(const std::string& path, const open_file& data_file, std::string& text)
{
    native_file journal = no_file;
    switch (open_path(path, journal_request(file_access::read, file_creation::none), journal)) {
    case open_status::opened: break;
    case open_status::missing: return journal_state::missing;
    case open_status::not_regular: return journal_state::untrusted;
    case open_status::exists:
    case open_status::failed: return journal_state::unreadable;
    }
    bool trusted = is_trusted(journal, data_file);
    char buffer[longest_journal];
    long long got = trusted ? read_some(journal, buffer, sizeof buffer) : 0;
    kept_error failure;
    close_handle(journal);
    if (!trusted) return journal_state::untrusted;
    if (got < 0) return journal_state::unreadable;
    text.assign(buffer, static_cast<std::size_t>(got));
    return journal_state::read;
}

bool create_journal(const std::string& path, std::string_view text)
{
    native_file journal = no_file;
    if (open_path(path, journal_request(file_access::write, file_creation::exclusive), journal) !=
        open_status::opened) {
        return false;
    }
    if (!write_all(journal, text) || !sync(journal)) {
        kept_error failure;
        close_handle(journal);
        return false;
    }
    return close_handle(journal) && sync_folder_of(path);
}

bool remove_journal(const std::string& path)
{
    native_file journal = no_file;
    open_status opened = open_path(path, journal_request(file_access::write, file_creation::none), journal);
    if (opened == open_status::missing) return sync_folder_of(path);
    // One that may not be written (another user's) is removed all the same.
    if (opened == open_status::opened) {
        if (!truncate_to(journal, 0) || !sync(journal)) {
            kept_error failure;
            close_handle(journal);
            return false;
        }
        if (!close_handle(journal)) return false;
    }
    return remove_path(path) != removal::failed && sync_folder_of(path);
}
