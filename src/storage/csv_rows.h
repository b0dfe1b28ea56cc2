// The rows of CSV text (RFC 4180: quoted fields, "" inside quotes, CR LF or LF
// line ends, the last line with or without its end), taken in pieces of any
// size. Quotes, commas and line ends are ASCII bytes, and no byte of another
// character is one in GB18030 or UTF-8, so the text is read by its bytes
// whatever its encoding. Each row goes to a sink with the line it starts on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class csv_row_sink {
public:
    virtual ~csv_row_sink() = default;
    // A row's fields, valid during the call.
    virtual void take_row(const std::vector<std::string_view>& fields, unsigned long long line) = 0;
};

class csv_rows {
public:
    explicit csv_rows(csv_row_sink& sink) : sink_(sink) {}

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
    void end_field();
    void end_row();
    bool at_row_start() const;
    bool take_plain_row(std::string_view text, std::size_t& at);

    csv_row_sink& sink_;
    std::vector<std::string> fields_;  // the first used_ hold the row's fields
    std::size_t used_ = 0;
    std::string field_;
    bool quoted_ = false;      // inside quotes
    bool was_quoted_ = false;  // the field began with a quote
    bool after_cr_ = false;
    unsigned long long line_ = 1;
    unsigned long long row_line_ = 1;
    std::vector<std::string_view> row_;  // the fields of the row handed on
};
