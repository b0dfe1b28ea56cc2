#include "storage/csv.h"

#include "records/listing.h"
#include "storage/stored_field.h"
#include "text/encoding.h"

namespace {

bool only_digits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// One CSV field: guarded against formulas, then quoted, with quotes doubled,
// when it holds a comma or a quote.
void append_csv_field(std::string_view text, std::string& csv)
{
    bool guarded = looks_like_formula(text);
    if (text.find_first_of(",\"") == std::string_view::npos) {
        if (guarded) csv += '\'';
        csv += text;
        return;
    }
    csv += '"';
    if (guarded) csv += '\'';
    for (char c : text) {
        if (c == '"') csv += '"';
        csv += c;
    }
    csv += '"';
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

std::string csv_header(const utf8_bridge& converter)
{
    std::string header;
    for (int f = 0; f < field_count; ++f) {
        if (f > 0) header += ',';
        header += field_headings[f];
    }
    header += "\r\n";
    std::string csv = "\xEF\xBB\xBF";  // the byte order mark spreadsheets look for
    converter.to_utf8(header, csv);
    return csv;
}

void append_csv_rows(std::string_view records, std::string& csv)
{
    std::string shown;
    for (std::size_t r = 0; r < records.size() / record_size; ++r) {
        for (int f = 0; f < field_count; ++f) {
            if (f > 0) csv += ',';
            shown.clear();
            append_shown_text(stored_field(records, r, f), shown);
            append_csv_field(shown, csv);
        }
        csv += "\r\n";
    }
}
