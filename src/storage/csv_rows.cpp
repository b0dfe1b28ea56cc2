#include "storage/csv_rows.h"

// One byte of the text.
void csv_rows::take_byte(char byte)
{
    if (after_cr_) {
        after_cr_ = false;
        if (byte != '\n') field_ += '\r';
    }
    if (quoted_) {
        if (byte == '"') {
            quoted_ = false;  // the end of the quotes, or the first of a doubled quote
        } else {
            if (byte == '\n') ++line_;
            field_ += byte;
        }
        return;
    }
    switch (byte) {
    case '"':
        if (field_.empty() || was_quoted_) {
            if (was_quoted_) field_ += '"';  // "" inside quotes
            quoted_ = true;
            was_quoted_ = true;
        } else {
            field_ += byte;
        }
        return;
    case ',': end_field(); return;
    case '\r': after_cr_ = true; return;
    case '\n':
        end_field();
        end_row();
        ++line_;
        row_line_ = line_;
        return;
    default: field_ += byte;
    }
}

bool csv_rows::end()
{
    if (after_cr_) take_byte('\n');
    if (quoted_) return false;
    if (used_ > 0 || !field_.empty() || was_quoted_) {
        end_field();
        end_row();
    }
    return true;
}

// The field's text moves to its place, which keeps its room for the next row.
void csv_rows::end_field()
{
    if (used_ == fields_.size()) fields_.emplace_back();
    fields_[used_++].swap(field_);
    field_.clear();
    was_quoted_ = false;
}

void csv_rows::end_row()
{
    row_.clear();
    for (std::size_t f = 0; f < used_; ++f) row_.emplace_back(fields_[f]);
    used_ = 0;
    sink_.take_row(row_, row_line_);
}
