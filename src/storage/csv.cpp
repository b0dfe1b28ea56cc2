#include "storage/csv.h"

#include "records/listing.h"
#include "storage/data_file_reader.h"
#include "text/encoding.h"

namespace {

// One CSV field: quoted, with quotes doubled, when it holds a comma or a quote.
void append_csv_field(std::string_view utf8, std::string& csv)
{
    if (utf8.find_first_of(",\"") == std::string_view::npos) {
        csv += utf8;
        return;
    }
    csv += '"';
    for (char c : utf8) {
        if (c == '"') csv += '"';
        csv += c;
    }
    csv += '"';
}

template <typename text_of_field>
void append_row(const utf8_bridge& converter, std::string& csv, text_of_field text_of)
{
    std::string utf8;
    for (int f = 0; f < field_count; ++f) {
        if (f > 0) csv += ',';
        utf8.clear();
        converter.to_utf8(text_of(f), utf8);
        append_csv_field(utf8, csv);
    }
    csv += "\r\n";
}

}  // namespace

std::string csv_header(const utf8_bridge& converter)
{
    std::string csv = "\xEF\xBB\xBF";  // the byte order mark spreadsheets look for
    append_row(converter, csv, [](int f) { return std::string_view(field_headings[f]); });
    return csv;
}

void append_csv_rows(std::string_view records, const utf8_bridge& converter, std::string& csv)
{
    std::string shown;
    for (std::size_t r = 0; r < records.size() / record_size; ++r) {
        append_row(converter, csv, [&](int f) -> std::string_view {
            shown.clear();
            append_shown_text(stored_field(records, r, f), shown);
            return shown;
        });
    }
}
