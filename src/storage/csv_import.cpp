#include "storage/csv_import.h"

#include <algorithm>

#include "storage/csv.h"
#include "text/bulk_conversion.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t block_size = 1 << 19;  // with its copies in both encodings, a few MiB
constexpr std::size_t records_per_call = 1 << 20;  // bytes of records handed out at once, about
constexpr std::size_t piece_size = 1 << 16;

// A block's room: a small file needs no more than it has (and one byte to
// see its end).
std::size_t room_for(const open_file& file)
{
    unsigned long long length = 0;
    if (!file_length(file, length) || length >= block_size) return block_size;
    return static_cast<std::size_t>(length) + 1;
}

}  // namespace

csv_records::csv_records(const std::string& path, const utf8_bridge& converter, known_records* known)
    : path_(path), converter_(converter), checked_(known)
{
    // A character that GB18030 has no form for (some of the private use
    // area) cannot be stored: SUB, a control byte, stands in its place, so
    // that its cell is told as holding a character that is not recognized.
    bulk_.substitute_unconvertible('\x1A');
}

csv_records::~csv_records()
{
    close_file(file_);
}

open_outcome csv_records::open()
{
    open_outcome opened = open_for_reading(path_, file_);
    if (opened == open_outcome::opened) buffer_.resize(room_for(file_));
    return opened;
}

bool csv_records::judge_encoding(csv_first_pass& found)
{
    csv_separator_finder separator;
    utf16_decoder_ = utf16_decoder(utf16_order::none);
    long long got = 0;
    for (bool first = true; (got = read_some(file_, buffer_.data(), buffer_.size())) > 0; first = false) {
        std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
        if (first) {
            found.utf16 = utf16_marked_order(block);
            utf16_decoder_ = utf16_decoder(found.utf16);
        }
        if (!judge_block(block, first, found, separator)) break;
    }
    if (found.utf16 != utf16_order::none) found.utf16_whole = found.utf16_whole && utf16_decoder_.ended_whole();
    found.separator = separator.separator();
    return got >= 0 && rewind(file_);
}

// Judges the next block; false once nothing more need be read.
bool csv_records::judge_block(std::string_view block, bool first, csv_first_pass& found,
                              csv_separator_finder& separator)
{
    if (found.utf16 != utf16_order::none) {
        found.utf16_whole = decoded_utf16(block);
        if (!found.utf16_whole) return false;
    } else {
        found.lines.feed(block);
    }
    // The mark is no byte of the first row (a UTF-16 one is decoded as UTF-8's).
    if (first && block.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark) {
        block.remove_prefix(utf8_byte_order_mark.size());
    }
    separator.feed(block);
    return !found.lines.settled();
}

// A UTF-16 block decoded, block then its UTF-8; false when it is not UTF-16.
bool csv_records::decoded_utf16(std::string_view& block)
{
    decoded_.clear();
    bool decoded = utf16_decoder_.decode(block, decoded_);
    block = decoded_;
    return decoded;
}

void csv_records::read_as_utf16(utf16_order order)
{
    utf16_ = true;
    utf8_ = true;
    utf16_decoder_ = utf16_decoder(order);
}

// Reads the next block into text_, in GB18030; false at the end of the file.
bool csv_records::fill()
{
    long long got = read_some(file_, buffer_.data(), buffer_.size());
    if (got < 0) read_failed_ = true;
    if (got <= 0) return false;
    std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
    text_.clear();
    at_ = 0;
    if (utf16_ && !decoded_utf16(block)) {
        not_utf8_ = true;
        return false;
    }
    if (!utf8_) {
        text_.assign(block);
        return true;
    }
    pending_utf8_.append(block);
    std::string_view whole(pending_utf8_);
    if (at_start_ && whole.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark) {
        whole.remove_prefix(utf8_byte_order_mark.size());
    }
    at_start_ = false;
    std::size_t end = whole_utf8_characters(whole);
    if (!bulk_.convert(converter_, whole.substr(0, end), text_)) {
        not_utf8_ = true;
        return false;
    }
    pending_utf8_.erase(0, pending_utf8_.size() - (whole.size() - end));
    return true;
}

bool csv_records::next(std::string_view& records)
{
    checked_.clear();
    if (ended_) return false;
    while (checked_.records().size() < records_per_call && checked_.problems().empty()) {
        if (at_ < text_.size()) {
            // A piece at a time, so that short rows cannot pile up records.
            std::size_t piece = std::min(text_.size() - at_, piece_size);
            rows_.take_text(std::string_view(text_).substr(at_, piece));
            at_ += piece;
            continue;
        }
        if (!checked_.records().empty()) break;
        if (!fill()) {
            ended_ = true;
            if (not_utf8_ || read_failed_) return false;
            if ((utf8_ && !pending_utf8_.empty()) || (utf16_ && !utf16_decoder_.ended_whole())) {
                not_utf8_ = true;  // the file ends inside a character
                return false;
            }
            if (!rows_.end()) checked_.take_unclosed_row(rows_.row_line());
            break;
        }
    }
    records = checked_.records();
    return !records.empty() || !checked_.problems().empty();
}
