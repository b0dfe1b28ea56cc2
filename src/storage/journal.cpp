#include "storage/journal.h"

namespace {

constexpr std::string_view journal_mark = "student-info journal\n";
constexpr std::size_t longest_journal = 128;  // the mark and three numbers, with room to spare

// The write bits that let others than its owner write the data file.
bool group_may_write(const file_identity& data)
{
    return (data.mode & 0020) != 0;
}

bool others_may_write(const file_identity& data)
{
    return (data.mode & 0002) != 0;
}

// Whether the journal's owner could have written the data file: its owner, a
// user its group or other write bits let write it, or whoever runs this. Where
// the file system keeps no owners, anyone could.
bool made_by_a_writer(const file_identity& journal, const file_identity& data)
{
    if (!journal.has_owner || !data.has_owner) return true;
    if (journal.owner == data.owner || journal.owner == own_owner()) return true;
    if (others_may_write(data)) return true;
    return group_may_write(data) && journal.group == data.group;
}

bool is_trusted(const file_identity& journal, const file_identity& data)
{
    return journal.kind == file_kind::regular && journal.links == 1 && made_by_a_writer(journal, data);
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

// Reads one number and the character after it, which must be end.
bool take_number(std::string_view& text, char end, unsigned long long& number)
{
    unsigned long long value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        unsigned long long next = value * 10 + static_cast<unsigned>(text[digits] - '0');
        if (next / 10 != value) return false;  // more than the type holds
        value = next;
    }
    if (digits == 0 || digits >= text.size() || text[digits] != end) return false;
    text.remove_prefix(digits + 1);
    number = value;
    return true;
}

journal_finding finding_of(std::string_view text, const file_identity& data, unsigned long long& length)
{
    if (text.empty()) return journal_finding::none;
    journal_note note;
    if (!parse_journal(text, note)) return journal_finding::stale;
    if (note.device != data.device || note.index != data.index || note.length > data.size) {
        return journal_finding::stale;
    }
    length = note.length;
    return journal_finding::applies;
}

// An empty journal left where it could not be removed is written again; it
// must be one of its own that a writer of the data file made.
open_status open_empty_journal(const std::string& path, const file_identity& data, native_file& journal)
{
    kept_error exists;
    if (open_path(path, journal_request(file_access::write, file_creation::none), journal) != open_status::opened) {
        return open_status::failed;
    }
    file_identity found;
    if (identity_of(journal, found) && is_trusted(found, data) && found.size == 0) return open_status::opened;
    close_handle(journal);
    return open_status::exists;
}

// Those who may write the data file may read and write its journal, and no one else.
bool share_like(native_file journal, const file_identity& data)
{
    set_owner(journal, data);
    file_identity given;
    if (!identity_of(journal, given)) return false;
    unsigned mode = 0600;
    if (group_may_write(data) && given.has_owner && given.group == data.group) mode |= 0060;
    if (others_may_write(data)) mode |= 0006;
    return set_mode(journal, mode);
}

}  // namespace

std::string journal_path(const std::string& data_path)
{
    return data_path + "-journal";
}

std::string journal_text(const journal_note& note)
{
    return std::string(journal_mark) + std::to_string(note.length) + "\n" + std::to_string(note.device) + " " +
           std::to_string(note.index) + "\n";
}

bool parse_journal(std::string_view text, journal_note& note)
{
    if (text.substr(0, journal_mark.size()) != journal_mark) return false;
    text.remove_prefix(journal_mark.size());
    journal_note read;
    if (!take_number(text, '\n', read.length) || !take_number(text, ' ', read.device) ||
        !take_number(text, '\n', read.index) || !text.empty()) {
        return false;
    }
    note = read;
    return true;
}

journal_finding find_journal(const std::string& path, const open_file& data_file, unsigned long long& length)
{
    native_file journal = no_file;
    switch (open_path(path, journal_request(file_access::read, file_creation::none), journal)) {
    case open_status::opened: break;
    case open_status::missing: return journal_finding::none;
    case open_status::not_regular: return journal_finding::untrusted;
    case open_status::exists:
    case open_status::failed: return journal_finding::unreadable;
    }
    file_identity found, data;
    bool known = identity_of(journal, found) && identity_of(data_file.keeper, data);
    bool trusted = known && is_trusted(found, data);
    char buffer[longest_journal];
    long long got = trusted ? read_some(journal, buffer, sizeof buffer) : 0;
    kept_error failure;
    close_handle(journal);
    if (!known || got < 0) return journal_finding::unreadable;
    if (!trusted) return journal_finding::untrusted;
    return finding_of(std::string_view(buffer, static_cast<std::size_t>(got)), data, length);
}

bool create_journal(const std::string& path, const open_file& data_file, unsigned long long length)
{
    file_identity data;
    if (!identity_of(data_file.keeper, data)) return false;
    native_file journal = no_file;
    open_status opened = open_path(path, journal_request(file_access::write, file_creation::exclusive), journal);
    bool made = opened == open_status::opened;
    if (opened == open_status::exists) opened = open_empty_journal(path, data, journal);
    if (opened != open_status::opened) return false;
    std::string text = journal_text(journal_note{length, data.device, data.index});
    // One found empty keeps the sharing its maker gave it.
    if ((made && !share_like(journal, data)) || !write_all(journal, text) || !sync(journal)) {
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
    bool emptied = false;
    if (opened == open_status::opened) {
        if (!truncate_to(journal, 0) || !sync(journal)) {
            kept_error failure;
            close_handle(journal);
            return false;
        }
        if (!close_handle(journal)) return false;
        emptied = true;
    }
    switch (remove_path(path)) {
    case removal::removed:
    case removal::missing: return sync_folder_of(path);
    case removal::failed: break;
    }
    return emptied;  // an empty journal notes no save
}
