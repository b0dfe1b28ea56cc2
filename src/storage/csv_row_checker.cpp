#include "storage/csv_row_checker.h"

#include <algorithm>

#include "records/field_rules.h"
#include "storage/csv.h"
#include "storage/stored_field.h"
#include "text/gb18030.h"
#include "text/printable_text.h"
#include "text/text_checkers.h"
#include "text/typed_text.h"

namespace {

// Where a field stands in a record.
constexpr std::size_t index_of(student_field field)
{
    std::size_t index = 0;
    while (record_fields[index] != field) ++index;
    return index;
}

constexpr std::size_t num_field = index_of(&student::num);
constexpr std::size_t phone_field = index_of(&student::phone);
constexpr std::size_t most_other_cells = 256;  // of a header, past the eighth: a wider one's are not read

// The first rule of typed entry the field breaks, or none.
field_fault cell_fault(std::size_t field, std::string_view text)
{
    unsigned rules = imported_rules | (field == phone_field ? unsigned{rule_phone_length} : 0u);
    return first_fault_quick(text, rules);
}

// The column as the messages name it: 第C列(NAME).
std::string column_text(std::size_t column, std::size_t field)
{
    return "第" + std::to_string(column + 1) + "列(" + field_headings[field] + ")";
}

std::string cell_problem_text(std::size_t column, std::size_t field, field_fault fault)
{
    if (fault == field_fault::wrong_phone_length) return field_headings[field] + fault_description(fault);
    return column_text(column, field) + fault_description(fault);
}

bool is_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number as a spreadsheet shows one too long for its cell: 2.02E+07.
bool is_scientific_notation(std::string_view text)
{
    std::size_t e = text.find_first_of("Ee");
    if (e == std::string_view::npos) return false;
    std::string_view mantissa = text.substr(0, e), exponent = text.substr(e + 1);
    std::size_t point = mantissa.find('.');
    bool mantissa_sound = point == std::string_view::npos
                              ? is_digits(mantissa)
                              : is_digits(mantissa.substr(0, point)) && is_digits(mantissa.substr(point + 1));
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    return mantissa_sound && is_digits(exponent);
}

// Takes one leading quote off a field that --csv guarded against formulas.
std::string_view unguarded(std::string_view field)
{
    if (!field.empty() && field[0] == '\'' && looks_like_formula(field)) field.remove_prefix(1);
    return field;
}

std::string shown_text(std::string_view text)
{
    std::string out;
    append_printable_gb18030(text, out);
    return out;
}

}  // namespace

void csv_row_checker::take_row(const csv_row& row)
{
    check_row(row);
    other_cells_.clear();
    for (std::size_t f = 0; long_columns_ != 0; ++f, long_columns_ >>= 1) {
        if ((long_columns_ & 1) != 0) long_fields_[f] = long_field_judge{};
    }
}

void csv_row_checker::take_long_field(std::size_t slot, std::string_view piece)
{
    long_columns_ |= 1u << slot;
    long_fields_[slot].feed(piece);
}

void csv_row_checker::take_other_field(std::size_t column, const csv_field& field)
{
    if (field.text.empty() || other_cells_.size() >= most_other_cells) return;
    other_cells_.push_back(header_cell{column, std::string(field.text), field.longer});
}

void csv_row_checker::check_row(const csv_row& row)
{
    if (row.filled == 0 || stage_ == stage::refused) return;  // a blank row, or rows after a header that failed
    row_bad_ = false;
    if (stage_ == stage::before_header) {
        stage_ = stage::rows;
        layout_.others = false;
        if (took_header(row)) return;
    }
    if (!has_wrong_columns(row)) check_record(row);
    bad_rows_ += row_bad_;
}

// Whether the row is the header; its columns are then laid out, or it is
// one bad row when a field has no column or two.
bool csv_row_checker::took_header(const csv_row& row)
{
    std::vector<header_cell> cells;
    for (std::size_t c = 0; c < std::min(row.columns, csv_kept_fields); ++c) {
        if (!row.fields[c].text.empty()) cells.push_back(header_cell{c, std::string(row.fields[c].text), row.fields[c].longer});
    }
    cells.insert(cells.end(), other_cells_.begin(), other_cells_.end());
    read_header header = header_of(cells, row.filled);
    if (!header.is_header) return false;
    for (std::string& note : header.notes) tell(0, std::move(note), false);
    for (std::string& problem : header.problems) tell(row.line, std::move(problem));
    if (!header.problems.empty()) {
        stage_ = stage::refused;
        ++bad_rows_;
        return true;
    }
    layout_ = header.layout;
    has_header_ = true;
    header_filled_ = header.filled;
    used_columns_ = *std::max_element(layout_.column_of_slot.begin(), layout_.column_of_slot.end()) + 1;
    return true;
}

// A cell past the columns the header or the record has, or too few cells
// for the fields: the row is told by its count of columns alone.
bool csv_row_checker::has_wrong_columns(const csv_row& row)
{
    std::size_t expected = has_header_ ? header_filled_ : csv_kept_fields;
    std::size_t columns = 0;
    if (row.filled > expected) {
        columns = row.filled;
    } else if (row.columns < used_columns_) {
        columns = row.columns;
    } else {
        return false;
    }
    tell(row.line, "有" + std::to_string(columns) + "列,应为" + std::to_string(expected) + "列");
    return true;
}

// The record is laid out in place, its fields in record order, each its text
// and then zero bytes; its cells are judged in the order of their columns.
void csv_row_checker::check_record(const csv_row& row)
{
    std::size_t start = records_.size();
    records_.resize(start + record_size);
    bool sound = true;
    for (std::size_t s = 0; s < csv_kept_fields; ++s) {
        std::size_t field = layout_.slots_by_column[s];
        sound = check_cell(field, row.fields[field], row.line) && sound;
        if (!sound) continue;
        std::string_view text = unguarded(row.fields[field].text);
        text.copy(&records_[start + field * field_size], text.size());
    }
    if (!sound) {
        records_.resize(start);
        return;
    }
    keep_record(start, row.line);
}

// Whether the cell follows the rules; when not, says why.
bool csv_row_checker::check_cell(std::size_t field, const csv_field& cell, unsigned long long line)
{
    std::size_t column = layout_.column_of_slot[field];
    std::string_view text = unguarded(cell.text);
    if (cell.stray_quote) {
        tell(line, column_text(column, field) + "中间有引号");
        return false;
    }
    if ((field == num_field || field == phone_field) && !cell.longer && is_scientific_notation(text)) {
        tell(line, column_text(column, field) + "是电子表格改成的科学计数法,请把这一列设为文本后重新保存");
        return false;
    }
    field_fault fault = cell.longer ? long_fields_[field].fault() : cell_fault(field, text);
    if (fault == field_fault::none) return true;
    tell(line, cell_problem_text(column, field, fault));
    return false;
}

// A sound record stays unless it is known already; one whose number the data
// file has with other fields is noted.
void csv_row_checker::keep_record(std::size_t start, unsigned long long line)
{
    if (known_ == nullptr) return;
    std::string_view record = std::string_view(records_).substr(start, record_size);
    if (!known_->take_if_new(record)) {
        records_.resize(start);
        ++skipped_;
        return;
    }
    if (known_->file_has_number(record.substr(0, field_size))) {
        std::string_view number = record.substr(0, record.find('\0'));
        tell(line, "学号" + shown_text(number) + "在文件中已有,仍然导入了", false);
    }
}

void csv_row_checker::tell(unsigned long long line, std::string what, bool problem)
{
    problems_.push_back(csv_problem{line, std::move(what), problem});
    row_bad_ = row_bad_ || problem;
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
    if (stage_ == stage::refused) return;
    tell(line, "引号没有结束");
    ++bad_rows_;
}

void csv_row_checker::clear()
{
    records_.clear();
    problems_.clear();
    bad_rows_ = 0;
}
