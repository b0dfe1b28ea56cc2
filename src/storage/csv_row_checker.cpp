#include "storage/csv_row_checker.h"

#include "records/field_rules.h"
#include "storage/csv.h"
#include "storage/stored_field.h"
#include "text/gb18030.h"
#include "text/text_checkers.h"
#include "text/typed_text.h"

namespace {

// Where a field stands in a row, as in a record.
constexpr std::size_t column_of(student_field field)
{
    std::size_t column = 0;
    while (record_fields[column] != field) ++column;
    return column;
}

constexpr std::size_t phone_column = column_of(&student::phone);

// The first rule of typed entry the field breaks, or none.
field_fault cell_fault(std::size_t column, std::string_view text)
{
    unsigned rules = imported_rules | (column == phone_column ? unsigned{rule_phone_length} : 0u);
    return first_fault_quick(text, rules);
}

// The column as the messages name it: 第C列(NAME).
std::string column_text(std::size_t column)
{
    return "第" + std::to_string(column + 1) + "列(" + field_headings[column] + ")";
}

std::string cell_problem_text(std::size_t column, field_fault fault)
{
    if (fault == field_fault::wrong_phone_length) return field_headings[column] + fault_description(fault);
    return column_text(column) + fault_description(fault);
}

bool is_header(const csv_field* fields, std::size_t columns)
{
    if (columns != static_cast<std::size_t>(field_count)) return false;
    for (std::size_t f = 0; f < columns; ++f) {
        if (fields[f].longer || fields[f].stray_quote || fields[f].text != field_headings[f]) return false;
    }
    return true;
}

// Takes one leading quote off a field that --csv guarded against formulas.
std::string_view unguarded(std::string_view field)
{
    if (!field.empty() && field[0] == '\'' && looks_like_formula(field)) field.remove_prefix(1);
    return field;
}

}  // namespace

void csv_row_checker::take_row(const csv_field* fields, std::size_t columns, unsigned long long line)
{
    check_row(fields, columns, line);
    for (std::size_t f = 0; long_columns_ != 0; ++f, long_columns_ >>= 1) {
        if ((long_columns_ & 1) != 0) long_fields_[f] = long_field_judge{};
    }
}

void csv_row_checker::take_long_field(std::size_t column, std::string_view piece)
{
    long_columns_ |= 1u << column;
    long_fields_[column].feed(piece);
}

void csv_row_checker::check_row(const csv_field* fields, std::size_t columns, unsigned long long line)
{
    bool blank = columns == 1 && fields[0].text.empty();
    if (blank) return;
    bool first = first_row_;
    first_row_ = false;
    if (first && is_header(fields, columns)) return;
    if (columns != static_cast<std::size_t>(field_count)) {
        problems_.push_back(csv_problem{line, "有" + std::to_string(columns) + "列,应为" + std::to_string(field_count) + "列"});
        return;
    }
    check_record(fields, line);
}

// The record is laid out in place, its fields in record order, each its text
// and then zero bytes.
void csv_row_checker::check_record(const csv_field* fields, unsigned long long line)
{
    std::size_t start = records_.size();
    records_.resize(start + record_size);
    for (std::size_t f = 0; f < static_cast<std::size_t>(field_count); ++f) {
        const csv_field& field = fields[f];
        std::string_view text = unguarded(field.text);
        field_fault fault = field.longer ? long_fields_[f].fault() : cell_fault(f, text);
        if (fault != field_fault::none || field.stray_quote) {
            records_.resize(start);
            problems_.push_back(csv_problem{line, field.stray_quote ? column_text(f) + "中间有引号"
                                                                    : cell_problem_text(f, fault)});
            return;
        }
        text.copy(&records_[start + f * field_size], text.size());
    }
}

// first_fault's rules in its order, those that a text too long to fit breaks
// before its length.
void csv_row_checker::long_field_judge::feed(std::string_view piece)
{
    if (white_space_) return;  // nothing later comes first
    for (char byte : piece) {
        auto octet = static_cast<unsigned char>(byte);
        white_space_ = white_space_ || is_white_space(octet);
        control_ = control_ || is_control_byte(octet);
        characters_.feed(octet);
    }
}

field_fault csv_row_checker::long_field_judge::fault() const
{
    if (white_space_) return field_fault::white_space;
    if (control_ || characters_.has_control()) return field_fault::control_character;
    if (!characters_.valid()) return field_fault::not_gb18030;
    if (characters_.has_invisible()) return field_fault::invisible_character;
    return field_fault::too_long;
}

void csv_row_checker::take_unclosed_row(unsigned long long line)
{
    problems_.push_back(csv_problem{line, "引号没有结束"});
}

void csv_row_checker::clear()
{
    records_.clear();
    problems_.clear();
}

