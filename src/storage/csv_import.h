// Reading a class list from a CSV file (RFC 4180: quoted fields, "" inside
// quotes, CR LF or LF line ends, the last line with or without its end; blank
// lines skipped), in UTF-8 with or without a byte order mark, in GB18030
// when it is not UTF-8 (what a spreadsheet on a Chinese Windows saves), or in
// UTF-16 with its byte order mark (a spreadsheet's "Unicode text"); fields
// apart by commas, or by tabs as csv_separator finds. A file whose lines mix
// UTF-8 and GB18030, or that is none of them, is not read. Its rows are checked as
// csv_row_checker checks them. The file is read a block at a time, and a row
// keeps no more of a field than a record could take, so memory does not grow
// with the file, its rows or its fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/csv_row_checker.h"
#include "storage/csv_rows.h"
#include "storage/csv_separator.h"
#include "storage/data_file.h"
#include "storage/record_digests.h"
#include "storage/save.h"
#include "text/bulk_conversion.h"
#include "text/line_encodings.h"
#include "text/utf16.h"

// What the first pass through a CSV finds.
struct csv_first_pass {
    utf16_order utf16 = utf16_order::none;  // the order a UTF-16 file's mark gives
    bool utf16_whole = true;                // a UTF-16 file holds UTF-16 alone
    line_encodings lines;                   // the lines of a file that is not UTF-16
    char separator = ',';
};

// The records of a CSV file, a block at a time, each row checked on the way.
class csv_records : public record_source {
public:
    // known: the records whose equals are skipped (csv_row_checker), or none.
    csv_records(const std::string& path, const utf8_bridge& converter, known_records* known = nullptr);
    ~csv_records() override;
    csv_records(const csv_records&) = delete;
    csv_records& operator=(const csv_records&) = delete;

    // Opens the file, which is then read from its start; not_regular for a
    // FIFO, a device, a folder, which it does not wait for or read. When it
    // fails, last_system_error_text() says why.
    open_outcome open();
    // Reads the open file through for its encoding and its separator (until
    // the encoding is known to be wrong), and goes back to its start; false,
    // with last_system_error_text() saying why, when it cannot be read.
    bool judge_encoding(csv_first_pass& found);
    // Whether the rows are read as UTF-8 or as GB18030 (the default).
    void read_as_utf8(bool utf8) { utf8_ = utf8; }
    // The rows read as UTF-16 of that order, decoded to UTF-8.
    void read_as_utf16(utf16_order order);
    void set_separator(char separator) { rows_.set_separator(separator); }

    bool next(std::string_view& records) override;
    bool failed() const override { return read_failed_ || checked_.bad_rows() > 0; }
    bool read_failed() const { return read_failed_; }
    // What was told of the rows of the last block, the bad ones among them
    // (the file's last row found unclosed also counts), and the rows skipped
    // as known, all of them.
    const std::vector<csv_problem>& problems() const { return checked_.problems(); }
    unsigned long long bad_rows() const { return checked_.bad_rows(); }
    unsigned long long skipped() const { return checked_.skipped(); }
    // Whether the file turned out not to be UTF-8 (or UTF-16) while read so.
    bool not_utf8() const { return not_utf8_; }

private:
    bool fill();
    bool judge_block(std::string_view block, bool first, csv_first_pass& found, csv_separator_finder& separator);
    bool decoded_utf16(std::string_view& block);

    std::string path_;
    bool utf8_ = false;
    bool utf16_ = false;
    utf16_decoder utf16_decoder_{utf16_order::none};
    std::string decoded_;  // a UTF-16 block in UTF-8
    const utf8_bridge& converter_;
    bulk_to_gb18030 bulk_;
    open_file file_;
    std::vector<char> buffer_;
    std::string pending_utf8_;  // a character cut by the block's end
    std::string text_;          // the block in GB18030
    std::size_t at_ = 0;
    bool at_start_ = true;
    bool ended_ = false;
    bool read_failed_ = false;
    bool not_utf8_ = false;
    csv_row_checker checked_;  // before rows_, which asks it for the columns to keep
    csv_rows rows_{checked_};
};
