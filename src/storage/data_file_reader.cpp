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

data_file_reader::opening data_file_reader::open(const std::string& path, notice_to where)
{
    auto open = [&](open_file& into) { return open_for_reading(path, into); };
    opening opened = opening_of(open_locked(path, file_, open, false, where));
    return opened == opening::opened ? start_reading(path) : opened;
}

data_file_reader::opening data_file_reader::opening_of(const locked_open& locked)
{
    switch (locked.outcome) {
    case locking::locked: return opening::opened;
    case locking::not_opened: break;
    case locking::timed_out: return opening::timed_out;
    case locking::failed:
    case locking::replaced_too_often: return opening::failed;
    }
    switch (locked.opened) {
    case open_outcome::missing: return opening::missing;
    case open_outcome::not_regular: return opening::not_regular;
    case open_outcome::opened:
    case open_outcome::failed: break;
    }
    return opening::failed;
}

data_file_reader::opening data_file_reader::start_reading(const std::string& path)
{
    unsigned long long size = 0;
    if (!file_length(file_, size)) return opening::failed;
    unsigned long long finished = finished_bytes(path, size);
    unfinished_ = size - finished;
    blocks_.start(file_, finished);
    return opening::opened;
}

// A journal of a save of this file that was cut short marks where the last
// finished save ended. One that cannot be confirmed (unreadable, or planted by
// someone who could not write the file) is told of, and all bytes are read.
unsigned long long data_file_reader::finished_bytes(const std::string& path, unsigned long long size)
{
    unsigned long long length = 0;
    switch (find_journal(journal_path(path), file_, length)) {
    case journal_finding::applies: return length;
    case journal_finding::untrusted:
    case journal_finding::unreadable: unconfirmed_journal_ = true; break;
    case journal_finding::none:
    case journal_finding::stale: break;
    }
    return size;
}

void record_blocks::start(const open_file& file, unsigned long long size)
{
    file_ = &file;
    left_ = size;
    carried_ = carried_from_ = 0;
    failed_ = cut_short_ = false;
    // A small file needs no more room than it has.
    unsigned long long block = records_per_block * record_size;
    buffer_.resize(static_cast<std::size_t>(size < block ? (size + record_size) / record_size * record_size : block));
}

bool record_blocks::next_block(std::string_view& records)
{
    if (failed_) return false;
    // What a record begun in the last block holds so far goes first.
    std::memmove(buffer_.data(), buffer_.data() + carried_from_, carried_);
    carried_from_ = 0;
    std::size_t filled = carried_;
    while (filled < buffer_.size() && left_ > 0) {
        std::size_t room = buffer_.size() - filled;
        if (room > left_) room = static_cast<std::size_t>(left_);
        long long got = read_some(*file_, buffer_.data() + filled, room);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            left_ = 0;  // shorter than it was: someone cut it while we read
            cut_short_ = true;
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
