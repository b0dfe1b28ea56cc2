// The byte between a CSV's fields, found from its first row: a tab when that
// row holds one outside quotes and no comma outside quotes (what spreadsheets
// save as text), otherwise a comma. The first row is the first line that is
// not blank; a quoted field may carry it over line ends. Quotes, commas, tabs
// and line ends are ASCII bytes that no other character holds in UTF-8 or
// GB18030, so the text is read by its bytes in either.
#pragma once

#include <string_view>

class csv_separator_finder {
public:
    // Takes the text's next piece; nothing more is looked at once the first
    // row has ended.
    void feed(std::string_view text);
    bool found() const { return ended_; }
    // The separator of the text fed so far, its first row ended or not.
    char separator() const { return tab_ && !comma_ ? '\t' : ','; }

private:
    bool quoted_ = false;
    bool in_row_ = false;  // the first row has begun: a byte other than a line end was seen
    bool tab_ = false;
    bool comma_ = false;
    bool ended_ = false;
};
