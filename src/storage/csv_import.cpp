#include "storage/csv_import.h"

#include <algorithm>
#include <cstring>

#include "records/listing.h"
#include "storage/csv.h"
#include "storage/stored_field.h"
#include "text/bulk_conversion.h"
#include "text/gb18030.h"
#include "text/text_checkers.h"
#include "text/typed_text.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t block_size = 1 << 19;  // with its copies in both encodings, a few MiB
constexpr std::size_t records_per_call = 1 << 20;  // bytes of records handed out at once, about
constexpr std::size_t piece_size = 1 << 16;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A block's room: a small file needs no more than it has (and one byte to
// see its end).
std::size_t room_for(const open_file& file)
{
    unsigned long long length = 0;
    if (!file_length(file, length) || length >= block_size) return block_size;
    return static_cast<std::size_t>(length) + 1;
}

// Where a field stands in a row, as in a record.
constexpr std::size_t column_of(student_field field)
{
    std::size_t column = 0;
    while (record_fields[column] != field) ++column;
    return column;
}

constexpr std::size_t phone_column = column_of(&student::phone);

// The first rule of typed entry the field breaks, or nothing.
std::string field_problem_text(std::size_t column, std::string_view text)
{
    bool fits = !text.empty() && text.size() < field_size;
    bool phone = column == phone_column;
    bool phone_fits = !phone || text.size() == phone_length;
    // Plain text without a space breaks no rule.
    if (fits && phone_fits && is_plain_gbk(text, 0x21)) return {};
    std::string where = "第" + std::to_string(column + 1) + "列(" + field_headings[column] + ")";
    if (text.empty()) return where + "为空";
    for (char c : text) {
        if (is_white_space(static_cast<unsigned char>(c))) return where + "含有空白字符";
    }
    typed_text_checker checker(false);
    for (char c : text) checker.feed(static_cast<unsigned char>(c));
    if (!checker.acceptable()) return where + "含有无法识别的字符";
    if (text.size() >= field_size) return where + "超过19字节";
    if (phone && text.size() != phone_length) return "电话号码不是11字节";
    return {};
}

bool is_header(const std::vector<std::string_view>& fields)
{
    if (fields.size() != static_cast<std::size_t>(field_count)) return false;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f] != field_headings[f]) return false;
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

csv_records::csv_records(const std::string& path, bool utf8, const utf8_bridge& converter)
    : path_(path), utf8_(utf8), converter_(converter)
{
}

csv_records::~csv_records()
{
    close_file(file_);
}

bool csv_records::open()
{
    switch (open_for_reading(path_, file_)) {
    case open_outcome::opened: buffer_.resize(room_for(file_)); return true;
    case open_outcome::not_regular:
    case open_outcome::missing:
    case open_outcome::failed: break;
    }
    return false;
}

// Reads the next block into text_, in GB18030; false at the end of the file.
bool csv_records::fill()
{
    long long got = read_some(file_, buffer_.data(), buffer_.size());
    if (got < 0) read_failed_ = true;
    if (got <= 0) return false;
    std::string_view block(buffer_.data(), static_cast<std::size_t>(got));
    text_.clear();
    at_ = 0;
    if (!utf8_) {
        text_.assign(block);
        return true;
    }
    pending_utf8_.append(block);
    std::string_view whole(pending_utf8_);
    if (at_start_ && whole.substr(0, byte_order_mark.size()) == byte_order_mark) whole.remove_prefix(3);
    at_start_ = false;
    std::size_t end = whole_utf8_characters(whole);
    if (!bulk_.convert(converter_, whole.substr(0, end), text_)) {
        not_utf8_ = true;
        return false;
    }
    pending_utf8_.erase(0, pending_utf8_.size() - (whole.size() - end));
    return true;
}

bool csv_records::next(std::string_view& records)
{
    records_.clear();
    problems_.clear();
    if (ended_) return false;
    while (records_.size() < records_per_call && problems_.empty()) {
        if (at_ < text_.size()) {
            // A piece at a time, so that short rows cannot pile up records.
            std::size_t piece = std::min(text_.size() - at_, piece_size);
            take_text(std::string_view(text_).substr(at_, piece));
            at_ += piece;
            continue;
        }
        if (!records_.empty()) break;
        if (!fill()) {
            ended_ = true;
            if (not_utf8_ || read_failed_) return false;
            if (utf8_ && !pending_utf8_.empty()) {
                not_utf8_ = true;  // the file ends inside a character
                return false;
            }
            if (after_cr_) take_byte('\n');
            if (quoted_) {
                problems_.push_back(csv_problem{row_line_, "引号没有结束"});
            } else if (used_ > 0 || !field_.empty() || was_quoted_) {
                end_field();
                end_row();
            }
            break;
        }
    }
    records = records_;
    return !records_.empty() || !problems_.empty();
}

namespace {

// The bytes that end a run of ordinary ones, outside quotes and inside them.
struct special_bytes {
    bool outside[256] = {};
    bool inside[256] = {};
    special_bytes()
    {
        for (char c : {'"', '\n', ',', '\r'}) outside[static_cast<unsigned char>(c)] = true;
        for (char c : {'"', '\n'}) inside[static_cast<unsigned char>(c)] = true;
    }
};

const special_bytes specials;

}  // namespace

// Ordinary bytes go to the field a run at a time; the others one by one. A
// whole row without quotes is split where it stands, not copied.
void csv_records::take_text(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (at_row_start() && take_plain_row(text, at)) continue;
        const bool* special = quoted_ ? specials.inside : specials.outside;
        std::size_t run = at;
        while (run < text.size() && !special[static_cast<unsigned char>(text[run])]) ++run;
        if (!after_cr_) {
            field_.append(text, at, run - at);
            at = run;
        }
        if (at < text.size()) take_byte(text[at++]);
    }
}

// One byte of the file's text: quotes, separators and line ends are ASCII in
// both encodings, so the text is parsed a byte at a time.
void csv_records::take_byte(char byte)
{
    if (after_cr_) {
        after_cr_ = false;
        if (byte != '\n') field_ += '\r';
    }
    if (quoted_) {
        if (byte == '"') {
            quoted_ = false;  // the end of the quotes, or the first of a doubled quote
        } else {
            if (byte == '\n') ++line_;
            field_ += byte;
        }
        return;
    }
    switch (byte) {
    case '"':
        if (field_.empty() || was_quoted_) {
            if (was_quoted_) field_ += '"';  // "" inside quotes
            quoted_ = true;
            was_quoted_ = true;
        } else {
            field_ += byte;
        }
        return;
    case ',': end_field(); return;
    case '\r': after_cr_ = true; return;
    case '\n':
        end_field();
        end_row();
        ++line_;
        row_line_ = line_;
        return;
    default: field_ += byte;
    }
}

// The field's text moves to its place, which keeps its room for the next row.
void csv_records::end_field()
{
    if (used_ == fields_.size()) fields_.emplace_back();
    fields_[used_++].swap(field_);
    field_.clear();
    was_quoted_ = false;
}

void csv_records::end_row()
{
    row_.clear();
    for (std::size_t f = 0; f < used_; ++f) row_.emplace_back(fields_[f]);
    used_ = 0;
    check_row();
}

bool csv_records::at_row_start() const
{
    return used_ == 0 && field_.empty() && !quoted_ && !was_quoted_ && !after_cr_;
}

// The row from text[at] to its line end, when it is all there and has no
// quotes: its fields are the pieces between commas (a CR before the line end
// ends the row with it). at moves past the row.
bool csv_records::take_plain_row(std::string_view text, std::size_t& at)
{
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    std::string_view row = text.substr(at, end - at);
    if (row.find('"') != std::string_view::npos) return false;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    row_.clear();
    for (std::size_t from = 0;;) {
        std::size_t comma = row.find(',', from);
        row_.push_back(row.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    check_row();
    ++line_;
    row_line_ = line_;
    at = end + 1;
    return true;
}

void csv_records::check_row()
{
    bool blank = row_.size() == 1 && row_[0].empty();
    if (blank) return;
    bool first = first_row_;
    first_row_ = false;
    if (first && is_header(row_)) return;
    if (row_.size() != static_cast<std::size_t>(field_count)) {
        problems_.push_back(csv_problem{row_line_, "有" + std::to_string(row_.size()) + "列,应为8列"});
        return;
    }
    student record{};
    for (std::size_t f = 0; f < row_.size(); ++f) {
        std::string_view text = unguarded(row_[f]);
        std::string problem = field_problem_text(f, text);
        if (!problem.empty()) {
            problems_.push_back(csv_problem{row_line_, problem});
            return;
        }
        std::memcpy(record.*record_fields[f], text.data(), text.size());
    }
    records_.append(reinterpret_cast<const char*>(&record), sizeof record);
}

bool csv_is_utf8(const std::string& path, bool& readable)
{
    open_file file;
    readable = open_for_reading(path, file) == open_outcome::opened;
    std::vector<char> buffer(readable ? room_for(file) : 0);
    utf8_checker checker(true);
    bool broken = false;
    long long got = 0;
    while (readable && !broken && (got = read_some(file, buffer.data(), buffer.size())) > 0) {
        broken = !checker.feed_all(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (got < 0) readable = false;
    close_file(file);
    return !broken && !checker.in_character();
}
