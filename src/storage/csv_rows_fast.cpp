// The rows of CSV text a piece at a time: what take_byte would make of the
// piece, found in fewer steps. Ordinary bytes go to the field a run at a time,
// the others to take_byte; a whole row without quotes is split where it
// stands, not copied. tests/storage/csv_rows_test.cpp holds it to take_byte's
// rows.
#include "storage/csv_rows.h"

namespace {

// The bytes that end a run of ordinary ones, outside quotes and inside them.
struct special_bytes {
    bool outside[256] = {};
    bool inside[256] = {};
    special_bytes()
    {
        for (char c : {'"', '\n', ',', '\r'}) outside[static_cast<unsigned char>(c)] = true;
        for (char c : {'"', '\n'}) inside[static_cast<unsigned char>(c)] = true;
    }
};

const special_bytes specials;

}  // namespace

void csv_rows::take_text(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (at_row_start() && take_plain_row(text, at)) continue;
        const bool* special = quoted_ ? specials.inside : specials.outside;
        std::size_t run = at;
        while (run < text.size() && !special[static_cast<unsigned char>(text[run])]) ++run;
        if (!after_cr_) {
            field_.append(text, at, run - at);
            at = run;
        }
        if (at < text.size()) take_byte(text[at++]);
    }
}

bool csv_rows::at_row_start() const
{
    return used_ == 0 && field_.empty() && !quoted_ && !was_quoted_ && !after_cr_;
}

// The row from text[at] to its line end, when it is all there and has no
// quotes: its fields are the pieces between commas (a CR before the line end
// ends the row with it). at moves past the row.
bool csv_rows::take_plain_row(std::string_view text, std::size_t& at)
{
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    std::string_view row = text.substr(at, end - at);
    if (row.find('"') != std::string_view::npos) return false;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    row_.clear();
    for (std::size_t from = 0;;) {
        std::size_t comma = row.find(',', from);
        row_.push_back(row.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    sink_.take_row(row_, row_line_);
    ++line_;
    row_line_ = line_;
    at = end + 1;
    return true;
}
