#include "storage/edited_file.h"

#include <cstring>
#include <vector>

#include "storage/data_file_reader.h"
#include "storage/new_data_file.h"
#include "storage/record_merge.h"
#include "storage/replacement.h"
#include "storage/stored_field.h"

namespace {

// FNV-1a and a multiply-rotate hash with other constants: two unrelated views
// of the same bytes.
class digest_builder {
public:
    void add(std::string_view bytes)
    {
        for (char c : bytes) {
            auto octet = static_cast<unsigned char>(c);
            first_ = (first_ ^ octet) * 0x100000001B3ULL;
            second_ = ((second_ + octet) * 0x9E3779B97F4A7C15ULL);
            second_ ^= second_ >> 29;
        }
        length_ += bytes.size();
    }
    file_digest result() const { return file_digest{length_, first_, second_}; }

private:
    unsigned long long length_ = 0;
    std::uint64_t first_ = 0xCBF29CE484222325ULL;
    std::uint64_t second_ = 0x2545F4914F6CDD1DULL;
};

bool already_loaded(const student* students, int record_count, const student& record)
{
    for (int i = 0; i < record_count; ++i) {
        if (std::memcmp(&students[i], &record, sizeof(student)) == 0) return true;
    }
    return false;
}

// Takes the block's records into the table, each once and with zero bytes
// after each field's text, as the save then writes them; those beyond the
// table's capacity are only counted.
void take_records(std::string_view records, student* students, int& record_count, edit_load& load)
{
    for (std::size_t at = 0; at < records.size(); at += record_size) {
        student record;
        std::memcpy(&record, records.data() + at, sizeof record);
        clear_padding(reinterpret_cast<char*>(&record));
        if (already_loaded(students, record_count, record)) {
            ++load.duplicates;
            continue;
        }
        ++load.records;
        if (record_count < table_capacity) students[record_count++] = record;
    }
}

}  // namespace

edit_load load_edited_file(edited_file& file, student* students, int& record_count)
{
    edit_load load;
    record_count = 0;
    file.base.clear();
    file.owned = digest_builder{}.result();
    data_file_reader reader;
    load.opened = reader.open(file.path, notice_to::errors);
    file.others_from = 0;
    file.exists = load.opened != data_file_reader::opening::missing;
    if (!file.exists) return load;  // an empty table
    if (load.opened != data_file_reader::opening::opened) {
        load.outcome = edit_loading::not_opened;
        return load;
    }
    digest_builder digest;
    bool problems = false;
    std::string_view records;
    while (reader.next_block(records)) {
        digest.add(records);
        problems = problems || block_has_problems(records);
        if (!problems) take_records(records, students, record_count, load);
    }
    if (reader.failed()) {
        load.outcome = edit_loading::read_failed;
    } else if (problems || reader.has_more_than_records()) {
        load.outcome = edit_loading::has_problems;
    } else if (load.records > static_cast<unsigned long long>(table_capacity)) {
        load.outcome = edit_loading::too_many;
    }
    file.owned = digest.result();
    file.others_from = file.owned.length;
    file.base.assign(students, students + record_count);  // each record once already
    return load;
}

namespace {

constexpr std::size_t copy_block = 1 << 20;

// How reading the file, or copying its records of others, ended.
enum class copy_end { done, read_failed, write_failed, cut_short, invalid };

// Reads length bytes on from where reading stands, into digest when there is
// one; cut_short when the file ends before them.
copy_end read_on(const open_file& file, unsigned long long length, std::vector<char>& buffer, digest_builder* digest)
{
    while (length > 0) {
        std::size_t wanted = length < buffer.size() ? static_cast<std::size_t>(length) : buffer.size();
        long long got = read_some(file, buffer.data(), wanted);
        if (got <= 0) return got < 0 ? copy_end::read_failed : copy_end::cut_short;
        if (digest != nullptr) digest->add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        length -= static_cast<unsigned long long>(got);
    }
    return copy_end::done;
}

// Copies the records of others, from where the owned part has them to the
// file's length now, after the table's: those kept before, then those
// appended since, each one sound or padded as --check has it. written takes
// what the copy wrote.
copy_end copy_others(const open_file& data, const edited_file& file, unsigned long long now, replacement& out,
                     std::vector<char>& buffer, digest_builder& written)
{
    // Reading stands at the end of the owned part, just compared; the
    // records kept before, when there are any, lie before it.
    if (file.others_from < file.owned.length) {
        if (!rewind(data)) return copy_end::read_failed;
        copy_end positioned = read_on(data, file.others_from, buffer, nullptr);
        if (positioned != copy_end::done) return positioned;
    }
    record_blocks blocks;
    blocks.start(data, now - file.others_from);
    std::string_view records;
    while (blocks.next_block(records)) {
        if (block_has_problems(records)) return copy_end::invalid;
        if (!out.write(records)) return copy_end::write_failed;
        written.add(records);
    }
    if (blocks.failed()) return copy_end::read_failed;
    return blocks.cut_short() ? copy_end::cut_short : copy_end::done;
}

edit_save refused(edit_refusal why)
{
    edit_save saved;
    saved.refused = why;
    return saved;
}

edit_save failed_save(const std::string& name)
{
    edit_save saved;
    saved.result = system_failure(save_outcome::write_failed, name);
    return saved;
}

// What a copy that did not end well makes of the save.
edit_save copy_failure(copy_end end, const std::string& name)
{
    switch (end) {
    case copy_end::invalid: return refused(edit_refusal::invalid_from_others);
    case copy_end::cut_short: return refused(edit_refusal::replaced_by_other);
    case copy_end::done:
    case copy_end::read_failed:
    case copy_end::write_failed: break;
    }
    return failed_save(name);
}

// After a write of FILE: the owned part is all that was written, the table's
// records first.
void own_written(edited_file& file, const file_digest& written, std::size_t table_bytes)
{
    file.owned = written;
    file.others_from = table_bytes;
    file.exists = true;
}

// The table as it was written, each record once: the base of the next merge.
void set_base(edited_file& file, const student* students, int record_count)
{
    file.base.clear();
    for (int i = 0; i < record_count; ++i) {
        if (!already_loaded(file.base.data(), static_cast<int>(file.base.size()), students[i])) {
            file.base.push_back(students[i]);
        }
    }
}

bool stored(const edit_save& saved)
{
    return saved.refused == edit_refusal::none && saved.result.outcome == save_outcome::saved;
}

std::string_view bytes_of(const student* students, std::size_t record_count)
{
    return std::string_view(reinterpret_cast<const char*>(students), sizeof(student) * record_count);
}

// What a save writes in place of the file: the table (after a merge the
// merged records), then, unless merged, the records of others.
struct new_content {
    std::string_view table;
    bool merged;
    unsigned long long now;  // the file's length, found under the lock
};

// Under the lock: the content in a new file that takes the old one's place.
// The owned part is then all that was written.
edit_save write_locked(edited_file& file, open_file& data, const new_content& content, std::vector<char>& buffer)
{
    digest_builder written;
    written.add(content.table);
    copy_end copied = copy_end::done;
    auto fill = [&](replacement& out) {
        if (!out.write(content.table)) return false;
        if (content.merged) return true;
        copied = copy_others(data, file, content.now, out, buffer, written);
        return copied == copy_end::done;
    };
    // Nothing is appended through the writing handle here: only the lock's stays open.
    if (!close_writer(data)) return failed_save(file.name);
    replace_outcome replaced = replace_file(file.path, fill, &data.keeper, data.created ? keep_old::no : keep_old::as_backup);
    if (replaced == replace_outcome::content_failed) return copy_failure(copied, file.name);
    if (replaced != replace_outcome::replaced) return failed_save(file.name);
    edit_save saved;
    saved.merged = content.merged;
    if (!content.merged) saved.kept_from_others = (content.now - file.owned.length) / record_size;
    own_written(file, written.result(), content.table.size());
    return saved;
}

edit_save conflicting(unsigned long long conflicts)
{
    edit_save saved = refused(edit_refusal::changed_on_both_sides);
    saved.conflicts = conflicts;
    return saved;
}

edit_save too_large(unsigned long long merged_records)
{
    edit_save saved = refused(edit_refusal::merge_too_large);
    saved.merged_records = merged_records;
    return saved;
}

// The whole file, as it is now, into the merge, with the checks of the load.
edit_save read_into_merge(open_file& data, unsigned long long now, record_merge& merge, const std::string& name)
{
    if (now % record_size != 0) return refused(edit_refusal::invalid_from_others);
    if (!rewind(data)) return failed_save(name);
    record_blocks blocks;
    blocks.start(data, now);
    std::string_view records;
    while (blocks.next_block(records)) {
        if (block_has_problems(records)) return refused(edit_refusal::invalid_from_others);
        merge.take(records);
    }
    if (blocks.failed()) return failed_save(name);
    // Shorter under the lock: a program that writes without it is at work.
    if (blocks.cut_short()) return refused(edit_refusal::replaced_by_other);
    merge.finish();
    if (merge.conflicts() > 0) return conflicting(merge.conflicts());
    if (merge.size() > static_cast<unsigned long long>(table_capacity)) return too_large(merge.size());
    return {};
}

// Under the lock, the file written anew by another program: the table's
// changes merged into it, and the table then the merged records.
edit_save merge_locked(edited_file& file, open_file& data, unsigned long long now, student* students,
                       int& record_count, std::vector<char>& buffer)
{
    record_merge merge(file.base, students, record_count);
    edit_save read = read_into_merge(data, now, merge, file.name);
    if (!stored(read)) return read;
    const std::vector<student>& merged = merge.records();
    edit_save saved = write_locked(file, data, new_content{bytes_of(merged.data(), merged.size()), true, now}, buffer);
    if (!stored(saved)) return saved;
    int merged_count = static_cast<int>(merged.size());
    for (int i = 0; i < record_count || i < merged_count; ++i) {
        students[i] = i < merged_count ? merged[static_cast<std::size_t>(i)] : student{};
    }
    record_count = merged_count;
    set_base(file, students, record_count);
    return saved;
}

// Under the lock: the table's records, then those of others, when the owned
// part is still there; else the merge.
edit_save replace_locked(edited_file& file, open_file& data, student* students, int& record_count)
{
    unsigned long long now = 0;
    if (!file_length(data, now)) return failed_save(file.name);
    std::vector<char> buffer(copy_block);
    digest_builder found;
    copy_end read = now >= file.owned.length ? read_on(data, file.owned.length, buffer, &found) : copy_end::cut_short;
    if (read == copy_end::read_failed) return failed_save(file.name);
    if (read != copy_end::done || !(found.result() == file.owned)) {
        return merge_locked(file, data, now, students, record_count, buffer);
    }
    // Bytes short of a whole record: appended by a program that does not
    // write records, or a save of another cut short without its journal.
    if ((now - file.owned.length) % record_size != 0) return refused(edit_refusal::invalid_from_others);
    std::string_view table = bytes_of(students, static_cast<std::size_t>(record_count));
    edit_save saved = write_locked(file, data, new_content{table, false, now}, buffer);
    if (stored(saved)) set_base(file, students, record_count);
    return saved;
}

// Whether the file at path is missing, as opening it to read finds it.
bool missing(const std::string& path)
{
    open_file probe;
    bool gone = open_for_reading(path, probe) == open_outcome::missing;
    close_file(probe);
    return gone;
}

// A file removed since it was read or saved: nothing is made in its place
// now, and the next save makes it anew, as for a file that was never there.
edit_save forget_removed(edited_file& file)
{
    file.owned = digest_builder{}.result();
    file.others_from = 0;
    file.exists = false;
    return refused(edit_refusal::deleted);
}

}  // namespace

edit_save save_edited_file(edited_file& file, student* students, int& record_count)
{
    open_file data;
    edit_save saved;
    saved.result = begin_save(file.path, file.name, data, notice_to::output, saving_open{true, !file.exists});
    if (saved.result.outcome == save_outcome::cannot_open && file.exists && missing(file.path)) {
        return forget_removed(file);
    }
    if (saved.result.outcome != save_outcome::saved) return saved;
    edit_save replaced = replace_locked(file, data, students, record_count);
    replaced.result = end_save(data, file.name, replaced.result);
    return replaced;
}

edit_save_as save_edited_file_as(edited_file& file, const std::string& path, const std::string& name,
                                 const student* students, int record_count)
{
    std::string_view table = bytes_of(students, static_cast<std::size_t>(record_count));
    switch (write_new_data_file(path, table)) {
    case new_file_outcome::written: break;
    case new_file_outcome::exists: return edit_save_as{saving_as::exists, ""};
    case new_file_outcome::failed:
        return edit_save_as{saving_as::failed, system_failure(save_outcome::write_failed, name).reason};
    }
    file.path = path;
    file.name = name;
    digest_builder written;
    written.add(table);
    own_written(file, written.result(), table.size());
    set_base(file, students, record_count);
    return {};
}
