#include "storage/csv_header.h"

#include <algorithm>

#include "records/student.h"
#include "storage/csv_padding.h"
#include "text/printable_text.h"

namespace {

// The names of each field, in record order, with Latin letters in lower
// case; the first is the field's heading.
const std::vector<std::vector<std::string_view>> field_names = {
    {"学号", "学生学号", "编号", "num", "number", "id", "student id"},
    {"姓名", "名字", "name"},
    {"年龄", "age"},
    {"性别", "sex", "gender"},
    {"出生年月", "出生日期", "生日", "birth", "birthday", "date of birth"},
    {"地址", "住址", "家庭住址", "家庭地址", "address"},
    {"电话号码", "电话", "手机", "手机号", "手机号码", "联系电话", "phone", "mobile", "tel"},
    {"e-mail地址", "邮箱", "电子邮箱", "电子邮件", "email", "e-mail", "mail"},
};

constexpr std::size_t shown_name_bytes = csv_kept_bytes;

// The text with its Latin letters in lower case, character by character so
// that a byte inside a Chinese character stays.
std::string lower_case(std::string_view text)
{
    std::string lower(text);
    for (std::size_t at = 0; at < lower.size();) {
        std::size_t unit = csv_unit_length(lower, at);
        if (unit == 1 && lower[at] >= 'A' && lower[at] <= 'Z') lower[at] = static_cast<char>(lower[at] - 'A' + 'a');
        at += unit;
    }
    return lower;
}

// The cell's text as the header writes it, made safe to show; a cell longer
// than the row kept shows its first whole characters and "...".
std::string shown(const header_cell& cell)
{
    std::string_view text = cell.text;
    if (cell.longer) {
        std::size_t whole = 0;
        while (whole < text.size() && whole + csv_unit_length(text, whole) <= shown_name_bytes) {
            whole += csv_unit_length(text, whole);
        }
        text = text.substr(0, whole);
    }
    std::string out;
    append_printable_gb18030(text, out);
    return cell.longer ? out + "..." : out;
}

std::string quoted_heading(std::size_t field)
{
    return std::string("“") + field_headings[field] + "”";
}

// The notes for the columns before the last one not empty that name no
// field: the empty ones by their number alone.
void note_unnamed_columns(const std::vector<header_cell>& cells, std::size_t filled,
                          const std::vector<int>& fields, read_header& header)
{
    std::size_t next = 0;
    for (std::size_t column = 0; column < filled; ++column) {
        if (next < cells.size() && cells[next].column == column) {
            if (fields[next] < 0) header.notes.push_back("没有导入" + csv_column_name(column) + "(" + shown(cells[next]) + ")");
            ++next;
        } else {
            header.notes.push_back("没有导入" + csv_column_name(column));
        }
    }
}

// Each field's column, or a problem for a field with none or with two.
void place_fields(const std::vector<header_cell>& cells, const std::vector<int>& fields, read_header& header)
{
    for (std::size_t field = 0; field < static_cast<std::size_t>(field_count); ++field) {
        std::vector<std::size_t> columns;
        for (std::size_t c = 0; c < cells.size() && columns.size() < 2; ++c) {
            if (fields[c] == static_cast<int>(field)) columns.push_back(cells[c].column);
        }
        if (columns.empty()) {
            header.problems.push_back("缺少" + quoted_heading(field) + "列");
        } else if (columns.size() > 1) {
            header.problems.push_back(csv_column_name(columns[0]) + "和" + csv_column_name(columns[1]) + "都是" + quoted_heading(field));
        } else {
            header.layout.column_of_slot[field] = columns[0];
        }
    }
    header.layout.put_in_order();
}

}  // namespace

std::string csv_column_name(std::size_t column)
{
    return "第" + std::to_string(column + 1) + "列";
}

int field_named_by(std::string_view cell)
{
    std::string name = lower_case(cell);
    for (std::size_t field = 0; field < field_names.size(); ++field) {
        for (std::string_view known : field_names[field]) {
            if (name == known) return static_cast<int>(field);
        }
    }
    return -1;
}

read_header header_of(const std::vector<header_cell>& cells, std::size_t filled)
{
    read_header header;
    std::vector<int> fields;
    std::size_t named = 0;
    for (const header_cell& cell : cells) {
        fields.push_back(cell.longer ? -1 : field_named_by(cell.text));
        named += fields.back() >= 0;
    }
    header.is_header = named >= 4;
    if (!header.is_header) return header;
    header.filled = filled;
    note_unnamed_columns(cells, filled, fields, header);
    place_fields(cells, fields, header);
    return header;
}
