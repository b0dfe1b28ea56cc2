// Rows of a CSV made records under the rules of typed entry: a row of eight
// fields that follow them becomes a record, any other row a problem on its
// line. The header row that --csv writes is skipped when it comes first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/field_rules.h"
#include "storage/csv_rows.h"
#include "text/text_checkers.h"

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
    void take_row(const csv_field* fields, std::size_t columns, unsigned long long line) override;
    void take_long_field(std::size_t column, std::string_view piece) override;
    // The text ended inside quotes, in the row starting on line.
    void take_unclosed_row(unsigned long long line);
    // The records and problems of the rows taken since clear().
    const std::string& records() const { return records_; }
    const std::vector<csv_problem>& problems() const { return problems_; }
    void clear();

private:
    void check_row(const csv_field* fields, std::size_t columns, unsigned long long line);
    void check_record(const csv_field* fields, unsigned long long line);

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

    bool first_row_ = true;
    std::string records_;
    std::vector<csv_problem> problems_;
    long_field_judge long_fields_[csv_kept_fields];
    unsigned long_columns_ = 0;  // those of the row that were fed, one bit each
};
