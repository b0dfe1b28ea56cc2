// Reading a data file back, a block of whole records at a time, in constant
// memory, under the shared lock that keeps saves out while it reads. Only the
// records of finished saves are handed out: the bytes past a journal's length
// belong to a save that was cut short, and the next save takes them away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/data_file.h"
#include "storage/lock_wait.h"
#include "storage/stored_field.h"

// The bytes of an open data file from where reading stands, as many as it
// is told: whole records a block at a time (just under 1 MiB, or the room
// they need), then what is left short of a whole record. A file found shorter
// than it was ends there.
class record_blocks {
public:
    void start(const open_file& file, unsigned long long size);

    // The next block of whole records; false at their end or when reading
    // failed (then failed() is true).
    bool next_block(std::string_view& records);

    bool failed() const { return failed_; }
    // Whether the file ended before the bytes it was told of.
    bool cut_short() const { return cut_short_; }
    // Once the blocks are done: the bytes short of a whole record at the end.
    std::string_view torn_end() const { return std::string_view(buffer_.data() + carried_from_, carried_); }

private:
    const open_file* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t carried_ = 0;       // bytes of a record begun in the last block
    std::size_t carried_from_ = 0;  // where they lie in the buffer
    unsigned long long left_ = 0;   // bytes not yet read
    bool failed_ = false;
    bool cut_short_ = false;
};

class data_file_reader {
public:
    data_file_reader() = default;
    ~data_file_reader();
    data_file_reader(const data_file_reader&) = delete;
    data_file_reader& operator=(const data_file_reader&) = delete;

    enum class opening { opened, missing, not_regular, timed_out, failed };
    opening open(const std::string& path, notice_to where);

    // How opening and locking a data file went, as the readers tell it.
    static opening opening_of(const locked_open& locked);

    // The next block of whole records; false at the end of the finished saves'
    // records or when reading failed (then failed() is true).
    bool next_block(std::string_view& records) { return blocks_.next_block(records); }

    bool failed() const { return blocks_.failed(); }
    // Once the blocks are done: the bytes short of a whole record at the end of
    // the finished saves, and the bytes of an unfinished save after them.
    std::size_t torn_bytes() const { return blocks_.torn_end().size(); }
    unsigned long long unfinished_bytes() const { return unfinished_; }
    // Whether the file held more than the whole records of finished saves.
    bool has_more_than_records() const { return torn_bytes() > 0 || unfinished_bytes() > 0; }
    // Whether a journal lay beside the file that could not be read or trusted:
    // the records may then hold those of a save that never finished.
    bool journal_unconfirmed() const { return unconfirmed_journal_; }

private:
    opening start_reading(const std::string& path);
    // The bytes of finished saves in a file of size bytes: all of them, or as
    // far as a journal this program wrote notes.
    unsigned long long finished_bytes(const std::string& path, unsigned long long size);

    open_file file_;
    record_blocks blocks_;
    unsigned long long unfinished_ = 0;
    bool unconfirmed_journal_ = false;
};
