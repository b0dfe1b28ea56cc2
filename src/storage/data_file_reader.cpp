#include "storage/data_file_reader.h"

#include <cstring>

#include "storage/journal.h"

namespace {

constexpr std::size_t records_per_block = 6553;  // just under 1 MiB

}  // namespace

data_file_reader::~data_file_reader()
{
    close_file(file_);
}

// A save that writes the file anew renames another file into its place: one
// found so once the lock is held is opened again.
data_file_reader::opening data_file_reader::open(const std::string& path, notice_to where)
{
    for (int round = 0; round < reopen_rounds; ++round) {
        switch (open_for_reading(path, file_)) {
        case open_outcome::opened: break;
        case open_outcome::missing: return opening::missing;
        case open_outcome::not_regular: return opening::not_regular;
        case open_outcome::failed: return opening::failed;
        }
        lock_wait waited = wait_for_lock(file_, false, where);
        if (waited != lock_wait::taken) return waited == lock_wait::timed_out ? opening::timed_out : opening::failed;
        if (still_named_by(file_, path)) return start_reading(path);
        close_file(file_);
    }
    return opening::failed;
}

data_file_reader::opening data_file_reader::start_reading(const std::string& path)
{
    unsigned long long size = 0;
    if (!file_length(file_, size)) return opening::failed;
    left_ = size;
    note_journal(path, size);
    // A small file needs no more room than it has.
    unsigned long long block = records_per_block * record_size;
    buffer_.resize(static_cast<std::size_t>(left_ < block ? (left_ + record_size) / record_size * record_size : block));
    return opening::opened;
}

// A journal this program wrote, asking for no more than the file holds, marks
// where the last finished save ended.
void data_file_reader::note_journal(const std::string& path, unsigned long long size)
{
    std::string text;
    unsigned long long length = 0;
    if (read_journal(journal_path(path), file_, text) == journal_state::read && parse_journal(text, length) &&
        length <= size) {
        left_ = length;
        unfinished_ = size - length;
    }
}

bool data_file_reader::next_block(std::string_view& records)
{
    if (failed_) return false;
    // What a record begun in the last block holds so far goes first.
    std::memmove(buffer_.data(), buffer_.data() + carried_from_, carried_);
    std::size_t filled = carried_;
    while (filled < buffer_.size() && left_ > 0) {
        std::size_t room = buffer_.size() - filled;
        if (room > left_) room = static_cast<std::size_t>(left_);
        long long got = read_some(file_, buffer_.data() + filled, room);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            left_ = 0;  // shorter than it was: someone cut it while we read
            break;
        }
        filled += static_cast<std::size_t>(got);
        left_ -= static_cast<unsigned long long>(got);
    }
    std::size_t whole = filled / record_size * record_size;
    carried_ = filled - whole;
    carried_from_ = whole;
    if (whole == 0) return false;
    records = std::string_view(buffer_.data(), whole);
    return true;
}
