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

#include "storage/csv_rows.h"
#include "storage/data_file.h"
#include "storage/save.h"
#include "text/bulk_conversion.h"

// A row that cannot be a record: where it starts and what is wrong, in the
// program's encoding.
struct csv_problem {
    unsigned long long line = 0;
    std::string what;
};

// Rows made records under the rules of import: a row of eight fields that
// follow them becomes a record, any other row a problem on its line. Blank
// rows are skipped, and so is the header row when it comes first.
class csv_row_checker : public csv_row_sink {
public:
    void take_row(const std::vector<std::string_view>& fields, unsigned long long line) override;
    // The text ended inside quotes, in the row starting on line.
    void take_unclosed_row(unsigned long long line);
    // The records and problems of the rows taken since clear().
    const std::string& records() const { return records_; }
    const std::vector<csv_problem>& problems() const { return problems_; }
    void clear();

private:
    bool first_row_ = true;
    std::string records_;
    std::vector<csv_problem> problems_;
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
    bool failed() const override { return read_failed_ || !checked_.problems().empty(); }
    bool read_failed() const { return read_failed_; }
    // The rows of the last block that were not records; the file's last row
    // found unclosed also counts.
    const std::vector<csv_problem>& problems() const { return checked_.problems(); }
    // Whether the file turned out not to be UTF-8 while read as UTF-8.
    bool not_utf8() const { return not_utf8_; }

private:
    bool fill();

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
    csv_row_checker checked_;
    csv_rows rows_{checked_};
};

// Whether the whole file is well-formed UTF-8; readable says whether it could
// be read (when not, last_system_error_text() tells why).
bool csv_is_utf8(const std::string& path, bool& readable);
