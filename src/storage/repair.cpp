#include "storage/repair.h"

#include <ctime>

#include "platform/system_error.h"
#include "storage/lock_wait.h"
#include "storage/replacement.h"
#include "storage/save.h"
#include "storage/stored_field.h"

namespace {

constexpr int side_name_tries = 100;

repair_result failed_with(const std::string& reason)
{
    return repair_result{repair_outcome::failed, data_file_reader::opening::opened, reason};
}

repair_result system_failed(const std::string& name)
{
    return failed_with(name + ": " + last_system_error_text());
}

// Opens and locks, exclusively, the file that path names when the lock is taken.
repair_result open_exclusively(const std::string& path, const std::string& name, open_file& file)
{
    auto open = [&](open_file& into) { return open_for_saving(path, into, saving_open{true, false}); };
    locked_open locked = open_locked(path, file, open, true, notice_to::errors);
    switch (locked.outcome) {
    case locking::locked: return {};
    case locking::not_opened:
    case locking::timed_out:
        return repair_result{repair_outcome::not_opened, data_file_reader::opening_of(locked), ""};
    case locking::failed: break;
    case locking::replaced_too_often: return failed_with(name + ": 数据文件不断被其他程序替换");
    }
    return system_failed(name);
}

// The file's bytes, its whole records a block at a time and then a torn
// end, read from its start; false when it cannot go back there.
bool read_from_start(const open_file& file, const repair_report& report, record_blocks& blocks)
{
    if (!rewind(file)) return false;
    blocks.start(file, report.records * record_size + report.torn);
    return true;
}

// Counts what is to be cleaned and moved.
bool survey(const open_file& file, repair_report& report)
{
    record_blocks blocks;
    if (!read_from_start(file, report, blocks)) return false;
    std::string_view records;
    while (blocks.next_block(records)) {
        for (std::size_t at = 0; at < records.size(); at += record_size) {
            record_state state = state_of_record(records.data() + at);
            report.cleaned += state == record_state::padded;
            report.moved += state == record_state::damaged;
        }
    }
    return !blocks.failed() && !blocks.cut_short();
}

std::string side_suffix(int attempt)
{
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, ".damaged-%Y%m%d-%H%M%S", std::localtime(&now));
    return attempt == 0 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(attempt + 1);
}

// The file for what is moved, new, with the data file's permissions.
class side_file {
public:
    ~side_file() { abandon(); }

    bool create(const std::string& path, const open_file& data, std::string& suffix)
    {
        file_identity identity;
        if (!identity_of(data.keeper, identity)) return false;
        open_request request;
        request.access = file_access::write;
        request.creation = file_creation::exclusive;
        request.mode = identity.mode & 0777;
        request.follow_links = false;
        for (int attempt = 0; attempt < side_name_tries; ++attempt) {
            suffix = side_suffix(attempt);
            open_status created = open_path(path + suffix, request, file_);
            if (created == open_status::opened) {
                path_ = path + suffix;
                return set_mode(file_, identity.mode);
            }
            if (created != open_status::exists) return false;
        }
        return false;
    }

    bool write(std::string_view bytes) { return bytes.empty() || write_all(file_, bytes); }

    // Its bytes and its name on disk.
    bool finish()
    {
        if (path_.empty()) return true;  // nothing to move: never made
        native_file file = file_;
        file_ = no_file;
        if (!sync(file)) {
            kept_error failure;
            close_handle(file);
            return false;
        }
        return close_handle(file) && sync_folder(folder_of(path_));
    }

    // A repair that failed leaves nothing new behind.
    void abandon()
    {
        kept_error failure;
        if (file_ != no_file) close_handle(file_);
        file_ = no_file;
        if (!path_.empty()) remove_path(path_);
        path_.clear();
    }

    // Kept once the repair is done.
    void keep() { path_.clear(); }

private:
    native_file file_ = no_file;
    std::string path_;
};

// Where each record goes: kept (cleaned) in the new file, or moved.
bool sort_records(const open_file& file, const repair_report& report, replacement& out, side_file& side,
                  bool& side_failed)
{
    record_blocks blocks;
    if (!read_from_start(file, report, blocks)) return false;
    std::string_view records;
    std::string kept, moved;
    while (blocks.next_block(records)) {
        kept.clear();
        moved.clear();
        for (std::size_t at = 0; at < records.size(); at += record_size) {
            const char* record = records.data() + at;
            record_state state = state_of_record(record);
            std::string& to = state == record_state::damaged ? moved : kept;
            to.append(record, record_size);
            if (state == record_state::padded) clear_padding(&to[to.size() - record_size]);
        }
        if (!out.write(kept)) return false;
        side_failed = !side.write(moved);
        if (side_failed) return false;
    }
    // Nothing may change the file under the lock; if another program did, no
    // record may be lost for it.
    if (blocks.failed() || blocks.cut_short()) return false;
    side_failed = !side.write(blocks.torn_end()) || !side.finish();
    return !side_failed;
}

repair_result repair_locked(open_file& file, const std::string& path, const std::string& name,
                            repair_report& report)
{
    save_result mended = recover_from_journal(file, path, name, report.undone);
    if (mended.outcome != save_outcome::saved) return failed_with(mended.reason);
    unsigned long long length = 0;
    if (!file_length(file, length)) return system_failed(name);
    report.records = length / record_size;
    report.torn = length % record_size;
    if (!survey(file, report)) return system_failed(name);
    if (!report.changes()) return {};
    side_file side;
    bool moving = report.moved > 0 || report.torn > 0;
    if (moving && !side.create(path, file, report.side_suffix)) return system_failed(name + report.side_suffix);
    bool side_failed = false;
    auto fill = [&](replacement& out) { return sort_records(file, report, out, side, side_failed); };
    if (!close_writer(file)) return system_failed(name);
    switch (replace_file(path, fill, &file.keeper, keep_old::as_backup)) {
    case replace_outcome::replaced: side.keep(); return {};
    case replace_outcome::failed: break;
    case replace_outcome::content_failed: return system_failed(side_failed ? name + report.side_suffix : name);
    }
    return system_failed(name);
}

}  // namespace

repair_result repair_data_file(const std::string& path, const std::string& name, repair_report& report)
{
    report = repair_report{};
    open_file file;
    repair_result opened = open_exclusively(path, name, file);
    if (opened.outcome != repair_outcome::repaired) return opened;
    repair_result repaired = repair_locked(file, path, name, report);
    // Only the lock and the old file's bytes were held here: whatever its
    // close says, the new file stands.
    close_file(file);
    return repaired;
}
