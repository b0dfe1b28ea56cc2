#include "storage/csv_rows.h"

#include <algorithm>

csv_rows::csv_rows(csv_row_sink& sink) : sink_(sink)
{
    // Room enough from the start: no field ever keeps more.
    for (std::string& kept : kept_) kept.reserve(csv_kept_bytes);
    field_.reserve(csv_kept_bytes);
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
        if (was_quoted_) {
            add_to_field("\"");  // "" inside quotes
            quoted_ = true;
        } else if (field_.empty()) {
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
    default: add_unquoted(std::string_view(&byte, 1));
    }
}

bool csv_rows::end()
{
    if (after_cr_) take_byte('\n');
    if (quoted_) return false;
    if (count_ > 0 || !field_.empty() || was_quoted_) {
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

// Bytes outside quotes: after the closing quote of a quoted field, where
// only a separator may stand, they make its quotes stray.
void csv_rows::add_unquoted(std::string_view bytes)
{
    stray_quote_ = stray_quote_ || was_quoted_;
    add_to_field(bytes);
}

void csv_rows::pass_long(std::string_view bytes)
{
    if (count_ < csv_kept_fields) sink_.take_long_field(count_, bytes);
}

// A kept field's text moves to its place, which keeps its room for the next row.
void csv_rows::end_field()
{
    if (count_ < csv_kept_fields) {
        kept_[count_].assign(field_);
        row_[count_] = csv_field{kept_[count_], longer_, stray_quote_};
    }
    ++count_;
    field_.clear();
    longer_ = false;
    stray_quote_ = false;
    was_quoted_ = false;
}

void csv_rows::end_row()
{
    sink_.take_row(row_.data(), count_, row_line_);
    count_ = 0;
}
