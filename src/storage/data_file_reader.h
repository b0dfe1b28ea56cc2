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

class data_file_reader {
public:
    data_file_reader() = default;
    ~data_file_reader();
    data_file_reader(const data_file_reader&) = delete;
    data_file_reader& operator=(const data_file_reader&) = delete;

    enum class opening { opened, missing, not_regular, timed_out, failed };
    opening open(const std::string& path, notice_to where);

    // The next block of whole records; false at the end of the finished saves'
    // records or when reading failed (then failed() is true).
    bool next_block(std::string_view& records);

    bool failed() const { return failed_; }
    // Once the blocks are done: the bytes short of a whole record at the end of
    // the finished saves, and the bytes of an unfinished save after them.
    std::size_t torn_bytes() const { return carried_; }
    unsigned long long unfinished_bytes() const { return unfinished_; }
    // Whether the file held more than the whole records of finished saves.
    bool has_more_than_records() const { return torn_bytes() > 0 || unfinished_bytes() > 0; }

private:
    opening start_reading(const std::string& path);
    void note_journal(const std::string& path, unsigned long long size);

    open_file file_;
    std::vector<char> buffer_;
    std::size_t carried_ = 0;           // bytes of a record begun in the last block
    std::size_t carried_from_ = 0;      // where they lie in the buffer
    unsigned long long left_ = 0;       // bytes of finished saves not yet read
    unsigned long long unfinished_ = 0;
    bool failed_ = false;
};
