// The save protocol, the one place that orders a save's steps: open and lock
// the file, mend what a save cut short left behind, note the length in the
// journal, append, make it durable, and only then remove the journal; on any
// failure put the file back.
#include "storage/save.h"

#include "console/console.h"
#include "storage/journal.h"
#include "storage/stored_field.h"
#include "platform/system_error.h"

save_result system_failure(save_outcome outcome, const std::string& name)
{
    return save_result{outcome, name + ": " + last_system_error_text()};
}

namespace {

save_result failure(save_outcome outcome, const std::string& reason)
{
    return save_result{outcome, reason};
}

// Opens and locks the file that path names when the lock is taken.
save_result open_exclusively(const std::string& path, const std::string& name, open_file& file, notice_to where,
                             saving_open how)
{
    auto open = [&](open_file& into) { return open_for_saving(path, into, how); };
    switch (open_locked(path, file, open, true, where).outcome) {
    case locking::locked: return {};
    case locking::not_opened:
    case locking::failed: return system_failure(save_outcome::cannot_open, name);
    case locking::timed_out: break;
    case locking::replaced_too_often:
        return failure(save_outcome::write_failed, name + ": 数据文件不断被其他程序替换,没有保存");
    }
    return failure(save_outcome::write_failed, name + " " + lock_timeout_text() + ",没有保存");
}

// One block of bytes as a source, for the dialogue's table.
class single_block : public record_source {
public:
    explicit single_block(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string_view& records) override
    {
        if (taken_ || bytes_.empty()) return false;
        taken_ = true;
        records = bytes_;
        return true;
    }
    bool failed() const override { return false; }

private:
    std::string_view bytes_;
    bool taken_ = false;
};

// Appends first and all that follows it from source, then makes it durable.
bool append_all(open_file& file, std::string_view first, record_source& source, unsigned long long& appended)
{
    std::string_view block = first;
    do {
        if (!append_bytes(file, block.data(), block.size())) return false;
        appended += block.size() / record_size;
    } while (source.next(block));
    return !source.failed() && sync_appended(file);
}

// A file that another program put in the path's place while this save wrote
// did not get the records: the save fails, and the file it wrote goes back.
save_result check_still_named(open_file& file, const std::string& path, const std::string& name,
                              unsigned long long before)
{
    if (still_named_by(file, path)) return {};
    // The journal beside it now names a file no longer there, which the next save
    // finds stale and removes; it is left so that this save removes no other's.
    truncate_and_sync(file, before);
    return failure(save_outcome::write_failed, name + ": 保存时文件被另一个程序换掉了");
}

// Takes the file from the length before to before plus what source holds, or
// leaves it at before; the journal covers every state in between.
save_result append_journalled(open_file& file, const std::string& path, const std::string& name,
                              unsigned long long before, std::string_view first, record_source& source,
                              unsigned long long& appended)
{
    std::string journal = journal_path(path);
    if (!create_journal(journal, file, before)) {
        save_result failed = system_failure(save_outcome::write_failed, journal_path(name));
        remove_journal(journal);  // nothing was written: it would undo nothing
        return failed;
    }
    if (!append_all(file, first, source, appended)) {
        save_result failed = source.failed() ? failure(save_outcome::write_failed, "")
                                             : system_failure(save_outcome::write_failed, name);
        appended = 0;
        // The journal stays until the file is back as it was, so that a crash
        // here is mended by the next save.
        if (truncate_and_sync(file, before)) remove_journal(journal);
        return failed;
    }
    save_result named = check_still_named(file, path, name, before);
    if (named.outcome != save_outcome::saved) {
        appended = 0;
        return named;
    }
    if (!remove_journal(journal)) return system_failure(save_outcome::write_failed, journal_path(name));
    return {};
}

// Records appended after bytes that are not a whole record would be read
// from the wrong place, and lost among the bytes around them.
save_result torn_end_failure(const std::string& name, unsigned long long torn)
{
    return failure(save_outcome::write_failed, name + ": 末尾有" + std::to_string(torn) +
                                                   "字节不是完整的记录,请先用 " + program_name + " --repair " + name +
                                                   " 修复");
}

save_result append_locked(open_file& file, const std::string& path, const std::string& name, record_source& source,
                          unsigned long long& appended)
{
    unsigned long long before = 0;
    if (!file_length(file, before)) return system_failure(save_outcome::write_failed, name);
    if (file.created && !sync_folder_of(path)) return system_failure(save_outcome::write_failed, name);
    std::string_view first;
    if (!source.next(first)) return source.failed() ? failure(save_outcome::write_failed, "") : save_result{};
    if (before % record_size != 0) return torn_end_failure(name, before % record_size);
    return append_journalled(file, path, name, before, first, source, appended);
}

// A file this save made and left empty goes again, so that a save that adds
// nothing leaves nothing behind; the lock is still held.
void remove_if_created_empty(open_file& file, const std::string& path)
{
    unsigned long long length = 0;
    if (file.created && file_length(file, length) && length == 0 && remove_path(path) == removal::removed) {
        sync_folder_of(path);
    }
}

}  // namespace

// Puts the file back to the length an earlier, cut-short save found it at; a
// journal that this program did not write is left alone, and nothing is saved.
// undone: the bytes taken away.
save_result recover_from_journal(const open_file& file, const std::string& path, const std::string& name,
                                 unsigned long long& undone)
{
    std::string journal = journal_path(path);
    unsigned long long length = 0;
    switch (find_journal(journal, file, length)) {
    case journal_finding::none: return {};
    case journal_finding::untrusted:
        return failure(save_outcome::write_failed, journal_path(name) + " 不是本程序写的日志,没有保存");
    case journal_finding::unreadable: return system_failure(save_outcome::write_failed, journal_path(name));
    case journal_finding::stale: break;
    case journal_finding::applies: {
        unsigned long long now = 0;
        if (!file_length(file, now) || !truncate_and_sync(file, length)) {
            return system_failure(save_outcome::write_failed, name);
        }
        undone = now - length;
        break;
    }
    }
    if (!remove_journal(journal)) return system_failure(save_outcome::write_failed, journal_path(name));
    return {};
}

save_result begin_save(const std::string& path, const std::string& name, open_file& file, notice_to where,
                       saving_open how, unsigned long long* undone)
{
    save_result opened = open_exclusively(path, name, file, where, how);
    if (opened.outcome != save_outcome::saved) return opened;
    unsigned long long taken_away = 0;
    save_result mended = recover_from_journal(file, path, name, taken_away);
    if (undone != nullptr) *undone = taken_away;
    if (mended.outcome != save_outcome::saved) close_file(file);
    return mended;
}

save_result end_save(open_file& file, const std::string& name, save_result result)
{
    if (!close_file(file) && result.outcome == save_outcome::saved) {
        return system_failure(save_outcome::write_failed, name);
    }
    return result;
}

save_result append_from(const std::string& path, const std::string& name, record_source& source, notice_to where,
                        append_report& report)
{
    report.appended = report.undone = 0;
    open_file file;
    save_result begun = begin_save(path, name, file, where, saving_open{}, &report.undone);
    if (begun.outcome != save_outcome::saved) return begun;
    save_result appended = append_locked(file, path, name, source, report.appended);
    if (!report.keep_created_empty && report.appended == 0) remove_if_created_empty(file, path);
    return end_save(file, name, appended);
}

save_result undo_unfinished_save(const std::string& path, const std::string& name, notice_to where,
                                 unsigned long long& undone)
{
    undone = 0;
    file_identity found;
    if (!identity_of_path(journal_path(path), false, found) || !identity_of_path(path, true, found)) return {};
    open_file file;
    save_result begun = begin_save(path, name, file, where, saving_open{false, false}, &undone);
    if (begun.outcome != save_outcome::saved) return begun;
    return end_save(file, name, {});
}

save_result append_records(const std::string& path, const std::string& name, const char* bytes, std::size_t size,
                           notice_to where)
{
    single_block table(std::string_view(bytes, size));
    append_report report;
    report.keep_created_empty = true;  // the dialogue's save makes the file, records or none
    return append_from(path, name, table, where, report);
}
