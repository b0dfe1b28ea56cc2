// The rows of CSV text (RFC 4180: quoted fields, "" inside quotes, CR LF or LF
// line ends, the last line with or without its end), taken in pieces of any
// size. Quotes, commas and line ends are ASCII bytes, and no byte of another
// character is one in GB18030 or UTF-8, so the text is read by its bytes
// whatever its encoding. Each row goes to a sink with the line it starts on.
//
// Spreadsheets pad what a person typed: around a field without quotes,
// spaces, tabs (when the tab does not separate fields) and ideographic spaces
// (A1 A1 in GB18030, as a whole character) are taken off. A quoted field
// keeps its own.
//
// Memory does not grow with the text: a row keeps the fields of the columns
// its sink asks for, at most csv_kept_fields, and counts the others; a field
// keeps its first csv_kept_bytes bytes and notes that it held more, whose
// bytes the sink may judge as they pass.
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

// A row: its kept fields, one for each slot the sink laid out (an empty one
// where the row has no such column), valid during the call.
struct csv_row {
    const csv_field* fields = nullptr;
    std::size_t columns = 0;  // all of them
    std::size_t filled = 0;   // up to its last field that is not empty; 0 for a blank row
    unsigned long long line = 0;
};

// Which columns a row keeps: slot s keeps column column_of_slot[s]. The
// slots in the order of their columns, and those columns, follow from it
// (put_in_order), the last followed by none.
struct csv_layout {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    static constexpr std::size_t slots = csv_kept_fields;
    std::array<std::size_t, csv_kept_fields> column_of_slot{0, 1, 2, 3, 4, 5, 6, 7};
    std::array<std::size_t, csv_kept_fields> slots_by_column{0, 1, 2, 3, 4, 5, 6, 7};
    std::array<std::size_t, csv_kept_fields + 1> columns_in_order{0, 1, 2, 3, 4, 5, 6, 7, none};
    bool others = false;  // the fields of the other columns go to take_other_field

    void put_in_order();
};

class csv_row_sink {
public:
    virtual ~csv_row_sink() = default;
    virtual void take_row(const csv_row& row) = 0;
    // Every byte of a kept field that is longer than csv_kept_bytes, in
    // pieces, in order, before the row goes to take_row. A run of white space
    // inside it longer than csv_kept_bytes passes as its first bytes and one
    // of each kind of the rest (a space, a tab, an ideographic space), which
    // tell the rules of a field as much.
    virtual void take_long_field(std::size_t /*slot*/, std::string_view /*piece*/) {}
    // A field of a column that no slot keeps, while layout().others, as it
    // ends (before take_row).
    virtual void take_other_field(std::size_t /*column*/, const csv_field& /*field*/) {}
    // The columns to keep, asked once: the sink may change them between rows
    // (once it knows the header), where they stand.
    virtual const csv_layout& layout() const;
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
    static constexpr std::size_t no_slot = csv_kept_fields;

    void add_to_field(std::string_view bytes);
    void add_unquoted(std::string_view bytes);
    void add_unquoted_byte(unsigned char byte);
    void add_piece(std::string_view unit, bool white);
    void flush_lead();
    void flush_white();
    bool has_content() const { return !field_.empty() || longer_ || was_quoted_; }
    void pass_long(std::string_view bytes);
    void end_field();
    void end_row();
    // The slot that keeps the column, which is the row's next; no_slot for none.
    std::size_t slot_of(std::size_t column) const
    {
        return layout_->columns_in_order[next_slot_] == column ? layout_->slots_by_column[next_slot_] : no_slot;
    }
    bool at_row_start() const;
    bool take_plain_row(std::string_view text, std::size_t& at);
    void pass_long_view(std::size_t slot, std::string_view field);

    csv_row_sink& sink_;
    const csv_layout* layout_;
    std::size_t next_slot_ = 0;  // of slots_by_column, the next to fill
    char separator_ = ',';
    std::array<std::string, csv_kept_fields> kept_;  // the slots' texts
    std::array<csv_field, csv_kept_fields> row_;     // the fields handed on, by slot
    std::array<std::string_view, csv_kept_fields> long_fields_;  // a row split where it stands: its long ones whole
    std::size_t count_ = 0;                          // the row's fields ended so far
    std::size_t filled_ = 0;
    std::string field_;                              // the field's first bytes
    bool longer_ = false;                            // the field held more
    bool stray_quote_ = false;
    bool quoted_ = false;      // inside quotes
    bool was_quoted_ = false;  // the field began with a quote
    bool after_cr_ = false;
    // Unquoted bytes wait to be known for white space: the lead byte of a
    // character, and white space that only ends the field if nothing follows.
    int lead_ = -1;
    unsigned four_left_ = 0;  // bytes of a four-byte character still to come
    std::string white_;       // its first bytes
    unsigned white_kinds_ = 0;  // those after them: one bit for each kind
    unsigned long long line_ = 1;
    unsigned long long row_line_ = 1;
};
