#include "storage/csv_rows.h"

#include <algorithm>

#include "storage/csv_padding.h"
#include "text/gb18030.h"

const csv_layout& csv_row_sink::layout() const
{
    static const csv_layout record_order;
    return record_order;
}

void csv_layout::put_in_order()
{
    for (std::size_t s = 0; s < slots; ++s) slots_by_column[s] = s;
    std::sort(slots_by_column.begin(), slots_by_column.begin() + static_cast<std::ptrdiff_t>(slots),
              [this](std::size_t a, std::size_t b) { return column_of_slot[a] < column_of_slot[b]; });
    for (std::size_t s = 0; s < slots; ++s) columns_in_order[s] = column_of_slot[slots_by_column[s]];
    columns_in_order[slots] = none;
}

csv_rows::csv_rows(csv_row_sink& sink) : sink_(sink), layout_(&sink.layout())
{
    // Room enough from the start: no field ever keeps more.
    for (std::string& kept : kept_) kept.reserve(csv_kept_bytes);
    field_.reserve(csv_kept_bytes);
    white_.reserve(csv_padding_room);
}

// One byte of the text.
void csv_rows::take_byte(char byte)
{
    if (after_cr_) {
        after_cr_ = false;
        if (byte != '\n') add_unquoted("\r");
    }
    if (quoted_) {
        if (byte == '"') {
            quoted_ = false;  // the end of the quotes, or the first of a doubled quote
        } else {
            if (byte == '\n') ++line_;
            add_to_field(std::string_view(&byte, 1));
        }
        return;
    }
    if (byte == separator_) {
        end_field();
        return;
    }
    switch (byte) {
    case '"':
        flush_lead();
        flush_white();
        four_left_ = 0;
        if (was_quoted_) {
            add_to_field("\"");  // "" inside quotes
            quoted_ = true;
        } else if (field_.empty() && !longer_) {
            quoted_ = true;
            was_quoted_ = true;
        } else {
            stray_quote_ = true;  // in a field without quotes: kept as a byte of it
            add_to_field("\"");
        }
        return;
    case '\r': after_cr_ = true; return;
    case '\n':
        end_field();
        end_row();
        ++line_;
        row_line_ = line_;
        return;
    default: add_unquoted_byte(static_cast<unsigned char>(byte));
    }
}

bool csv_rows::end()
{
    if (after_cr_) take_byte('\n');
    if (quoted_) return false;
    if (count_ > 0 || has_content() || lead_ >= 0) {
        end_field();
        end_row();
    }
    return true;
}

// The field keeps its first bytes; the sink sees the whole of a longer one
// pass, the kept bytes first.
void csv_rows::add_to_field(std::string_view bytes)
{
    if (!longer_) {
        std::size_t taken = std::min(bytes.size(), csv_kept_bytes - field_.size());
        field_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (bytes.empty()) return;
        longer_ = true;
        pass_long(field_);
    }
    pass_long(bytes);
}

void csv_rows::add_unquoted(std::string_view bytes)
{
    for (char byte : bytes) add_unquoted_byte(static_cast<unsigned char>(byte));
}

// Bytes outside quotes go by whole characters, so that padding is known.
void csv_rows::add_unquoted_byte(unsigned char byte)
{
    char unit[2] = {static_cast<char>(lead_), static_cast<char>(byte)};
    if (four_left_ > 0) {
        --four_left_;
        add_piece(std::string_view(unit + 1, 1), false);
    } else if (lead_ >= 0) {
        lead_ = -1;
        if (is_gb18030_digit(byte)) four_left_ = 2;
        add_piece(std::string_view(unit, 2), csv_padding_of(std::string_view(unit, 2), separator_) != 0);
    } else if (is_gb18030_lead(byte)) {
        lead_ = byte;
    } else {
        add_piece(std::string_view(unit + 1, 1), csv_padding_of(std::string_view(unit + 1, 1), separator_) != 0);
    }
}

// A character outside quotes. Padding before the field's first is dropped;
// padding after it waits for what follows. Bytes after the closing quote of a
// quoted field, where only a separator may stand, make its quotes stray.
void csv_rows::add_piece(std::string_view unit, bool white)
{
    if (!white) {
        flush_white();
        stray_quote_ = stray_quote_ || was_quoted_;
        add_to_field(unit);
    } else if (!has_content()) {
        return;
    } else if (white_kinds_ == 0 && white_.size() + unit.size() <= csv_padding_room) {
        white_.append(unit);
    } else {
        white_kinds_ |= csv_padding_of(unit, separator_);
    }
}

// A lead byte that no byte followed is a character of its own.
void csv_rows::flush_lead()
{
    if (lead_ < 0) return;
    char lead = static_cast<char>(lead_);
    lead_ = -1;
    add_piece(std::string_view(&lead, 1), false);
}

// Padding that turned out to stand inside the field is part of it.
void csv_rows::flush_white()
{
    if (white_.empty()) return;
    stray_quote_ = stray_quote_ || was_quoted_;
    add_to_field(white_);
    for_each_padding(white_kinds_, [this](std::string_view one) { add_to_field(one); });
    white_.clear();
    white_kinds_ = 0;
}

void csv_rows::pass_long(std::string_view bytes)
{
    std::size_t slot = slot_of(count_);
    if (slot != no_slot) sink_.take_long_field(slot, bytes);
}

// A kept field's text moves to its slot, which keeps its room for the next row.
void csv_rows::end_field()
{
    flush_lead();
    white_.clear();
    white_kinds_ = 0;
    four_left_ = 0;
    if (!field_.empty() || longer_) filled_ = count_ + 1;
    std::size_t slot = slot_of(count_);
    if (slot != no_slot) {
        kept_[slot].assign(field_);
        row_[slot] = csv_field{kept_[slot], longer_, stray_quote_};
        ++next_slot_;
    } else if (layout_->others) {
        sink_.take_other_field(count_, csv_field{field_, longer_, stray_quote_});
    }
    ++count_;
    field_.clear();
    longer_ = false;
    stray_quote_ = false;
    was_quoted_ = false;
}

void csv_rows::end_row()
{
    for (std::size_t s = next_slot_; s < layout_->slots; ++s) row_[layout_->slots_by_column[s]] = csv_field{};
    sink_.take_row(csv_row{row_.data(), count_, filled_, row_line_});
    count_ = 0;
    filled_ = 0;
    next_slot_ = 0;
}
