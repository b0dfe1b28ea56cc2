#include "storage/edited_file.h"

#include <cstring>
#include <vector>

#include "storage/data_file_reader.h"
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
    file.owned = digest_builder{}.result();
    data_file_reader reader;
    load.opened = reader.open(file.path, notice_to::errors);
    if (load.opened == data_file_reader::opening::missing) return load;  // an empty table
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
    return load;
}

namespace {

constexpr std::size_t copy_block = 1 << 20;

// Whether the file, read from its start, begins with the owned part.
bool begins_with_owned(const open_file& file, const file_digest& owned, std::vector<char>& buffer, bool& failed)
{
    digest_builder digest;
    unsigned long long left = owned.length;
    while (left > 0) {
        std::size_t wanted = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        long long got = read_some(file, buffer.data(), wanted);
        if (got <= 0) {
            failed = got < 0;
            return false;
        }
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        left -= static_cast<unsigned long long>(got);
    }
    return digest.result() == owned;
}

// Copies the rest of the file, from where reading stands, into the replacement.
bool copy_rest(const open_file& file, replacement& out, std::vector<char>& buffer)
{
    for (;;) {
        long long got = read_some(file, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
    }
}

// Under the lock: the table's records, then what others appended, in a new
// file that takes the old one's place.
edit_save replace_locked(edited_file& file, open_file& data, const student* students, int record_count)
{
    edit_save saved;
    unsigned long long now = 0;
    if (!file_length(data, now)) return edit_save{system_failure(save_outcome::write_failed, file.name), false, 0};
    std::vector<char> buffer(copy_block);
    bool failed = false;
    bool owned_there = now >= file.owned.length && (now - file.owned.length) % record_size == 0 &&
                       begins_with_owned(data, file.owned, buffer, failed);
    if (failed) return edit_save{system_failure(save_outcome::write_failed, file.name), false, 0};
    if (!owned_there) {
        saved.replaced_by_other = true;
        return saved;
    }
    saved.kept_from_others = (now - file.owned.length) / record_size;
    std::string_view table(reinterpret_cast<const char*>(students), sizeof(student) * static_cast<std::size_t>(record_count));
    auto fill = [&](replacement& out) { return out.write(table) && copy_rest(data, out, buffer); };
    // Nothing is appended through the writing handle here: only the lock's stays open.
    if (!close_writer(data) || replace_file(file.path, fill, &data.keeper) != replace_outcome::replaced) {
        saved.result = system_failure(save_outcome::write_failed, file.name);
        return saved;
    }
    digest_builder written;
    written.add(table);
    file.owned = written.result();
    return saved;
}

}  // namespace

edit_save save_edited_file(edited_file& file, const student* students, int record_count)
{
    open_file data;
    edit_save saved;
    saved.result = begin_save(file.path, file.name, data, notice_to::output, saving_open{true, true});
    if (saved.result.outcome != save_outcome::saved) return saved;
    edit_save replaced = replace_locked(file, data, students, record_count);
    replaced.result = end_save(data, file.name, replaced.result);
    return replaced;
}
