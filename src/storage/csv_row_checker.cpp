#include "storage/csv_row_checker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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
    return csv_column_name(column) + "(" + field_headings[field] + ")";
}

std::string cell_problem_text(std::size_t column, std::size_t field, field_fault fault)
{
    if (fault == field_fault::wrong_phone_length) return field_headings[field] + fault_description(fault);
    return column_text(column, field) + fault_description(fault);
}

// A number as a spreadsheet shows one too long for its cell, 2.02E+07:
// digits, a point and digits or not, E or e, a sign or not, digits.
// Whether the word's eight bytes are all digits; now and then false for
// digits too (a borrow or carry between bytes), never true for others.
bool all_digits(std::uint64_t word)
{
    return (((word - 0x3030303030303030ull) | (word + 0x4646464646464646ull)) & 0x8080808080808080ull) == 0;
}

// A number of eight digits or more, seen a word at a time: no notation.
bool is_long_plain_number(std::string_view text)
{
    std::size_t size = text.size();
    if (size < 8) return false;
    std::uint64_t first = 0, middle = 0, last = 0;
    std::memcpy(&first, text.data(), 8);
    std::memcpy(&last, text.data() + size - 8, 8);
    if (size > 16) std::memcpy(&middle, text.data() + 8, 8);
    return all_digits(first) && all_digits(last) && (size <= 16 || all_digits(middle));
}

bool is_scientific_notation(std::string_view text)
{
    if (is_long_plain_number(text)) return false;  // nearly every number
    std::size_t at = 0, size = text.size();
    while (at < size && static_cast<unsigned char>(text[at] - '0') < 10) ++at;
    if (at == 0 || at == size) return false;  // nearly every number ends here
    if (text[at] == '.') {
        std::size_t point = ++at;
        while (at < size && static_cast<unsigned char>(text[at] - '0') < 10) ++at;
        if (at == point) return false;
    }
    if (at == size || (text[at] != 'E' && text[at] != 'e')) return false;
    ++at;
    if (at < size && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent = at;
    while (at < size && static_cast<unsigned char>(text[at] - '0') < 10) ++at;
    return at > exponent && at == size;
}

// Takes one leading quote off a field that --csv guarded against formulas.
std::string_view unguarded(std::string_view field)
{
    if (!field.empty() && field[0] == '\'' && looks_like_formula(field)) field.remove_prefix(1);
    return field;
}

// A record's field: its text, at most field_size - 1 bytes, and then zero
// bytes, in stores of fixed sizes (a few moves, where a copy of any length
// would be a call).
void put_field(char* out, std::string_view text)
{
    std::memset(out, 0, field_size);
    const char* from = text.data();
    std::size_t size = text.size();
    if (size >= 8) {
        std::memcpy(out, from, 8);
        if (size > 16) std::memcpy(out + 8, from + 8, 8);
        std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        out[0] = from[0];
        out[size / 2] = from[size / 2];
        out[size - 1] = from[size - 1];
    }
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
    char* record = room_for_record();
    bool sound = true;
    for (std::size_t s = 0; s < csv_kept_fields; ++s) {
        std::size_t field = layout_.slots_by_column[s];
        const csv_field& cell = row.fields[field];
        std::string_view text = unguarded(cell.text);
        field_fault fault = cell.longer ? long_fields_[field].fault() : cell_fault(field, text);
        bool numeric = field == num_field || field == phone_field;
        if (fault == field_fault::none && !cell.stray_quote && !(numeric && is_scientific_notation(text))) {
            put_field(record + field * field_size, text);
            continue;
        }
        sound = false;
        tell_cell(field, cell, fault, row.line);
    }
    if (sound) keep_record(std::string_view(record, record_size), row.line);
}

// The room for one more record after those kept: the buffer grows by
// doubling, and keeps its size across clear().
char* csv_row_checker::room_for_record()
{
    if (room_ < used_ + record_size) {
        std::size_t room = std::max(room_ * 2, 64 * record_size);
        std::unique_ptr<char[]> larger(new char[room]);  // not cleared: each record is written whole
        std::copy(records_.get(), records_.get() + used_, larger.get());
        records_ = std::move(larger);
        room_ = room;
    }
    return records_.get() + used_;
}

// What is wrong with a cell: a stray quote, scientific notation or the
// fault, which the first of them hides.
void csv_row_checker::tell_cell(std::size_t field, const csv_field& cell, field_fault fault, unsigned long long line)
{
    std::size_t column = layout_.column_of_slot[field];
    if (cell.stray_quote) {
        tell(line, column_text(column, field) + "中间有引号");
    } else if ((field == num_field || field == phone_field) && !cell.longer && is_scientific_notation(unguarded(cell.text))) {
        tell(line, column_text(column, field) + "是电子表格改成的科学计数法,请把这一列设为文本后重新保存");
    } else {
        tell(line, cell_problem_text(column, field, fault));
    }
}

// A sound record stays unless it is known already; one whose number the data
// file has with other fields is noted.
void csv_row_checker::keep_record(std::string_view record, unsigned long long line)
{
    if (known_ != nullptr && !known_->take_if_new(record)) {
        ++skipped_;
        return;
    }
    used_ += record_size;
    if (known_ != nullptr && known_->file_has_number(record.substr(0, field_size))) {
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
    used_ = 0;
    problems_.clear();
    bad_rows_ = 0;
}
