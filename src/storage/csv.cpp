#include "storage/csv.h"

#include "storage/stored_field.h"
#include "text/converter.h"

namespace {

bool only_digits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// One CSV field at out: guarded against formulas, then quoted, with quotes
// doubled, when it holds a comma or a quote; where it ends. It takes at most
// twice its text and three more bytes.
char* put_csv_field(std::string_view text, bool comma_or_quote, char* out)
{
    char first = text.empty() ? '\0' : text[0];
    bool guarded = (first == '=' || first == '@' || first == '+' || first == '-' || first == '\'') &&
                   looks_like_formula(text);
    if (!comma_or_quote) {
        if (guarded) *out++ = '\'';
        text.copy(out, text.size());
        return out + text.size();
    }
    *out++ = '"';
    if (guarded) *out++ = '\'';
    for (char c : text) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

}  // namespace

bool looks_like_formula(std::string_view text)
{
    std::size_t start = text.find_first_not_of('\'');
    if (start == std::string_view::npos) return false;
    char first = text[start];
    if (first == '=' || first == '@') return true;
    return (first == '+' || first == '-') && !only_digits(text.substr(start + 1));
}

std::string csv_writer::header() const
{
    std::string header;
    for (int f = 0; f < field_count; ++f) {
        if (f > 0) header += ',';
        header += field_headings[f];
    }
    header += "\r\n";
    std::string csv(utf8_byte_order_mark);
    converter_.to_utf8(header, csv);
    return csv;
}

std::string_view csv_writer::rows(std::string_view records, bool& problems)
{
    problems = texts_.take(records, &converter_);
    // Room for every field quoted with each byte a quote, and its separator.
    std::size_t room = 2 * texts_.total() + 5 * texts_.fields();
    if (rows_.size() < room) rows_.resize(room);
    char* out = rows_.data();
    for (std::size_t f = 0; f < texts_.fields(); ++f) {
        out = put_csv_field(texts_.text(f), texts_.comma_or_quote(f), out);
        if (f % field_count == field_count - 1) {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = ',';
        }
    }
    return std::string_view(rows_.data(), static_cast<std::size_t>(out - rows_.data()));
}
