// The rows of CSV text (RFC 4180: quoted fields, "" inside quotes, CR LF or LF
// line ends, the last line with or without its end), taken in pieces of any
// size. Quotes, commas and line ends are ASCII bytes, and no byte of another
// character is one in GB18030 or UTF-8, so the text is read by its bytes
// whatever its encoding. Each row goes to a sink with the line it starts on.
//
// Memory does not grow with the text: a row keeps its first csv_kept_fields
// fields and counts the others, a field keeps its first csv_kept_bytes bytes
// and notes that it held more, whose bytes the sink may judge as they pass.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "records/student.h"

// The fields a record has, and the bytes of a field it could take with its
// terminator: a longer field is too long even without the leading ' that
// --csv may have put before it.
constexpr std::size_t csv_kept_fields = field_count;
constexpr std::size_t csv_kept_bytes = field_size;

// A field as a row hands it on.
struct csv_field {
    std::string_view text;     // the field, or its first csv_kept_bytes bytes
    bool longer = false;       // it held more than those
    bool stray_quote = false;  // a quote inside it without quotes, or text after its closing quote
};

class csv_row_sink {
public:
    virtual ~csv_row_sink() = default;
    // A row: how many columns it had, and its first fields (as many, at most
    // csv_kept_fields), valid during the call.
    virtual void take_row(const csv_field* fields, std::size_t columns, unsigned long long line) = 0;
    // Every byte of a field of the row that is longer than csv_kept_bytes, in
    // pieces, in order, before the row goes to take_row; column is below
    // csv_kept_fields.
    virtual void take_long_field(std::size_t /*column*/, std::string_view /*piece*/) {}
};

class csv_rows {
public:
    explicit csv_rows(csv_row_sink& sink);

    // The byte between fields: a comma unless told otherwise (a tab, for
    // what spreadsheets save as text); set before the text is taken.
    void set_separator(char separator) { separator_ = separator; }

    // The plain statement of the rows, a byte at a time (csv_rows.cpp).
    void take_byte(char byte);

    // The same rows for a piece of text, fast (csv_rows_fast.cpp): ordinary
    // bytes a run at a time, a whole row without quotes split where it stands.
    void take_text(std::string_view text);

    // The end of the text: a last row without its line end goes to the sink.
    // false when the text ends inside quotes, in the row starting on row_line().
    bool end();
    unsigned long long row_line() const { return row_line_; }

private:
    void add_to_field(std::string_view bytes);
    void add_unquoted(std::string_view bytes);
    void pass_long(std::string_view bytes);
    void end_field();
    void end_row();
    bool at_row_start() const;
    bool take_plain_row(std::string_view text, std::size_t& at);

    csv_row_sink& sink_;
    char separator_ = ',';
    std::array<std::string, csv_kept_fields> kept_;  // the first count_ of them hold the row's fields
    std::array<csv_field, csv_kept_fields> row_;     // the fields handed on, the first count_ of them
    std::array<std::string_view, csv_kept_fields> long_fields_;  // a row split where it stands: its long ones whole
    std::size_t count_ = 0;                          // the row's fields ended so far
    std::string field_;                              // the field's first bytes
    bool longer_ = false;                            // the field held more
    bool stray_quote_ = false;
    bool quoted_ = false;      // inside quotes
    bool was_quoted_ = false;  // the field began with a quote
    bool after_cr_ = false;
    unsigned long long line_ = 1;
    unsigned long long row_line_ = 1;
};
