// Rows of a CSV made records under the rules of typed entry. The first row
// that is not blank is the header when it names the fields (csv_header.h),
// whose columns are then taken by name; without one the columns are the
// fields in record order. A row whose fields follow the rules becomes a
// record, unless the data file or an earlier row has the same; any other row
// is a problem on its line, with a line for each bad cell.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_rules.h"
#include "storage/csv_header.h"
#include "storage/csv_rows.h"
#include "storage/record_digests.h"
#include "text/text_checkers.h"

// What is told of a row, in the program's encoding: a problem, which makes
// its row bad, or a note; line 0 for what is told of no line.
struct csv_problem {
    unsigned long long line = 0;
    std::string what;
    bool problem = true;
};

class csv_row_checker : public csv_row_sink {
public:
    // known: the records to skip rows equal to, which rows taken are added
    // to; none for no such check.
    explicit csv_row_checker(known_records* known = nullptr) : known_(known) {}

    void take_row(const csv_row& row) override;
    void take_long_field(std::size_t slot, std::string_view piece) override;
    void take_other_field(std::size_t column, const csv_field& field) override;
    const csv_layout& layout() const override { return layout_; }
    // The text ended inside quotes, in the row starting on line.
    void take_unclosed_row(unsigned long long line);
    // The records, problems and notes of the rows taken since clear(), and
    // the bad rows among them.
    std::string_view records() const { return std::string_view(records_.get(), used_); }
    const std::vector<csv_problem>& problems() const { return problems_; }
    unsigned long long bad_rows() const { return bad_rows_; }
    void clear();
    // The rows not made records for being known already, all of them.
    unsigned long long skipped() const { return skipped_; }

private:
    enum class stage { before_header, rows, refused };

    void check_row(const csv_row& row);
    bool took_header(const csv_row& row);
    bool has_wrong_columns(const csv_row& row);
    void check_record(const csv_row& row);
    char* room_for_record();
    void tell_cell(std::size_t field, const csv_field& cell, field_fault fault, unsigned long long line);
    void keep_record(std::string_view record, unsigned long long line);
    void tell(unsigned long long line, std::string what, bool problem = true);

    // What the rules make of a field too long to keep, judged from all its
    // bytes as they pass.
    class long_field_judge {
    public:
        void feed(std::string_view piece);
        field_fault fault() const;

    private:
        bool white_space_ = false;
        bool control_ = false;
        gb18030_checker characters_;
    };

    known_records* known_;
    stage stage_ = stage::before_header;
    csv_layout layout_ = first_row_layout();
    bool has_header_ = false;
    std::size_t header_filled_ = 0;
    std::size_t used_columns_ = csv_kept_fields;  // up to the last a field uses
    std::vector<header_cell> other_cells_;  // of the row that may be the header, past its slots
    std::unique_ptr<char[]> records_;  // its first used_ bytes the records; the rest room, written over
    std::size_t room_ = 0;
    std::size_t used_ = 0;
    std::vector<csv_problem> problems_;
    unsigned long long bad_rows_ = 0;
    bool row_bad_ = false;
    unsigned long long skipped_ = 0;
    long_field_judge long_fields_[csv_kept_fields];
    unsigned long_columns_ = 0;  // those of the row that were fed, one bit each

    static csv_layout first_row_layout()
    {
        csv_layout layout;
        layout.others = true;
        return layout;
    }
};
