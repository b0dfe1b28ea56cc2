// Reading a class list from a CSV file (RFC 4180: quoted fields, "" inside
// quotes, CR LF or LF line ends, the last line with or without its end; blank
// lines skipped), in UTF-8 with or without a byte order mark, or in GB18030
// when it is not UTF-8 (what a spreadsheet on a Chinese Windows saves). Every
// row holds the eight fields of a record under the rules of typed entry; the
// header row that --csv writes is skipped when it comes first. The file is read
// a block at a time, so memory does not grow with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/data_file.h"
#include "storage/save.h"
#include "text/bulk_conversion.h"

// A row that cannot be a record: where it starts and what is wrong, in the
// program's encoding.
struct csv_problem {
    unsigned long long line = 0;
    std::string what;
};

// The records of a CSV file, a block at a time, each row checked on the way.
class csv_records : public record_source {
public:
    // utf8: whether the file is read as UTF-8 (else GB18030).
    csv_records(const std::string& path, bool utf8, const utf8_bridge& converter);
    ~csv_records() override;
    csv_records(const csv_records&) = delete;
    csv_records& operator=(const csv_records&) = delete;

    // false, with last_system_error_text() saying why, when the file cannot be read.
    bool open();
    bool next(std::string_view& records) override;
    bool failed() const override { return read_failed_ || !problems_.empty(); }
    bool read_failed() const { return read_failed_; }
    // The rows of the last block that were not records; the file's last row
    // found unclosed also counts.
    const std::vector<csv_problem>& problems() const { return problems_; }
    // Whether the file turned out not to be UTF-8 while read as UTF-8.
    bool not_utf8() const { return not_utf8_; }

private:
    bool fill();
    void take_text(std::string_view text);
    void take_byte(char byte);
    void end_field();
    void end_row();
    bool at_row_start() const;
    bool take_plain_row(std::string_view text, std::size_t& at);
    void check_row();

    std::string path_;
    bool utf8_;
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

    // The row being read.
    std::vector<std::string> fields_;  // the first used_ hold the row's fields
    std::size_t used_ = 0;
    std::string field_;
    bool quoted_ = false;       // inside quotes
    bool was_quoted_ = false;   // the field began with a quote
    bool after_cr_ = false;
    unsigned long long line_ = 1;
    unsigned long long row_line_ = 1;
    bool first_row_ = true;
    std::vector<std::string_view> row_;  // the fields of the row being checked

    std::string records_;
    std::vector<csv_problem> problems_;
};

// Whether the whole file is well-formed UTF-8; readable says whether it could
// be read (when not, last_system_error_text() tells why).
bool csv_is_utf8(const std::string& path, bool& readable);
