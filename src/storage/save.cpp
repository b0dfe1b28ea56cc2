// The save protocol, the one place that orders a save's steps: mend what a
// save cut short left behind, note the length in the journal, append, make it
// durable, and only then remove the journal; on any failure put the file back.
#include "storage/data_file.h"
#include "storage/file_primitives.h"
#include "storage/journal.h"

namespace {

// Puts the file back to the length an earlier, cut-short save found it at; a
// journal that this program did not write is only removed.
bool recover_from_journal(const locked_file& file, const std::string& journal)
{
    std::string text;
    small_file found = read_small_file(journal, text);
    if (found == small_file::missing) return true;
    if (found == small_file::unreadable) return false;
    unsigned long long length = 0;
    unsigned long long now = 0;
    if (parse_journal(text, length) && file_length(file, now) && length <= now) {
        if (!truncate_and_sync(file, length)) return false;
    }
    return remove_file_durably(journal);
}

// Takes the file from the length before to before plus size, or leaves it at
// before; the journal covers every state in between.
bool append_journalled(locked_file& file, const std::string& journal, unsigned long long before, const char* bytes,
                       std::size_t size)
{
    if (!write_small_file(journal, journal_text(before))) {
        remove_file_durably(journal);  // nothing was written: it would undo nothing
        return false;
    }
    if (append_and_sync(file, bytes, size) && remove_file_durably(journal)) return true;
    // The journal stays until the file is back as it was, so that a crash
    // here is mended by the next save.
    if (truncate_and_sync(file, before)) remove_file_durably(journal);
    return false;
}

save_result save_locked(locked_file& file, const std::string& path, const char* bytes, std::size_t size)
{
    std::string journal = journal_path(path);
    unsigned long long before = 0;
    bool ready = recover_from_journal(file, journal) && file_length(file, before) &&
                 (!file.created || sync_folder_of(path));
    if (!ready) return save_result::write_failed;
    if (size == 0) return save_result::saved;
    return append_journalled(file, journal, before, bytes, size) ? save_result::saved : save_result::write_failed;
}

}  // namespace

save_result append_records(const char* path, const student* records, int record_count)
{
    locked_file file;
    if (!open_and_lock(path, file)) return save_result::cannot_open;
    const char* bytes = reinterpret_cast<const char*>(records);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(record_count);
    save_result result = save_locked(file, path, bytes, size);
    if (!close_and_unlock(file) && result == save_result::saved) result = save_result::write_failed;
    return result;
}
