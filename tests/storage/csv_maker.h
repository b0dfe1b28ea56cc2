// CSV text of every kind --import meets, made from a seed, for the tests that
// hold the fast readers of rows to the plain one.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "records/student.h"

enum class cell_text { gb18030, utf8, any };

// CSV text of every kind --import meets: rows of eight sound cells mostly,
// as --csv writes them or quoted throughout, padded now and then, under a
// header in record order or another; bad cells, rows of other
// lengths, blank lines; commas, quotes, CR and LF inside cells, quoted or
// not; quotes misplaced or never closed; LF, CR LF, a lone CR, a last row
// without its line end. Cells in GB18030, in UTF-8 (then valid, so that a
// file of them converts), or in either with bytes that are not text.
class csv_maker {
public:
    csv_maker(std::uint32_t seed, cell_text kind, std::vector<std::string> headings)
        : random_(seed), kind_(kind), headings_(std::move(headings))
    {
    }

    std::string text(std::size_t row_count)
    {
        std::string out;
        order_.clear();
        for (std::size_t f = 0; f < field_count; ++f) order_.push_back(static_cast<int>(f));
        // A header that lacks a field refuses every row after it: only short
        // texts have one, so that a long one still makes records.
        if (below(4) == 0) out += header(row_count < 1000) + line_end();
        for (std::size_t r = 0; r < row_count; ++r) {
            out += row();
            if (r + 1 < row_count || below(3) != 0) out += line_end();
        }
        return out;
    }

private:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    std::uint32_t from(std::uint32_t first, std::uint32_t last) { return first + below(last - first + 1); }

    // The header --csv writes, or one of a spreadsheet: the fields in
    // another order, under other names, with a column of something else.
    std::string header(bool may_lack_a_field)
    {
        bool quoted = below(3) == 0;
        order_.clear();
        for (std::size_t f = 0; f < field_count; ++f) order_.push_back(static_cast<int>(f));
        if (below(2) == 0) {
            std::shuffle(order_.begin(), order_.end(), random_);
            order_.insert(order_.begin() + below(field_count + 1), -1);
        }
        if (may_lack_a_field && below(4) == 0) order_.pop_back();
        std::string out;
        for (std::size_t c = 0; c < order_.size(); ++c) {
            std::string name = order_[c] < 0 ? "remark" : headings_[static_cast<std::size_t>(order_[c])];
            if (order_[c] == 1 && below(2) == 0) name = pad() + "Name" + pad();
            out += (c > 0 ? "," : "") + (quoted ? quote(name) : name);
        }
        return out;
    }

    // Half the rows of sound cells, written as they should be, in the
    // header's order.
    std::string row()
    {
        sound_row_ = below(2) == 0;
        std::size_t columns = sound_row_ || below(8) != 0 ? order_.size() : below(13);  // 0: a blank line
        std::string out;
        for (std::size_t c = 0; c < columns; ++c) {
            std::size_t field = c < order_.size() && order_[c] >= 0 ? static_cast<std::size_t>(order_[c]) : 0;
            out += (c > 0 ? "," : "") + (sound_row_ ? written_well(sound_cell(field)) : written(cell(field)));
        }
        if (below(20) == 0) out += below(2) ? "," : ", ,\t";  // empty cells after the last
        return out;
    }

    // Padding a spreadsheet or a typist may leave around a cell: spaces,
    // tabs, ideographic spaces (in the text's encoding), or none.
    std::string pad()
    {
        switch (below(8)) {
        case 0: return " ";
        case 1: return "\t ";
        case 2: return utf8_now() ? "\xE3\x80\x80" : "\xA1\xA1";
        case 3: return std::string(from(20, 30), ' ');  // more than a field keeps
        default: return "";
        }
    }

    std::string line_end()
    {
        switch (below(24)) {
        case 0: return "\r";  // no line end: the next row goes on in this one's last cell
        case 1: return "\r\r\n";
        case 2: return "\n\n";
        case 3: return "\r\n\r\n";
        default: return below(2) ? "\n" : "\r\n";
        }
    }

    static std::string quote(const std::string& value)
    {
        std::string out = "\"";
        for (char c : value) out += c == '"' ? "\"\"" : std::string(1, c);
        return out + "\"";
    }

    std::string written_well(const std::string& value)
    {
        bool must = value.find_first_of(",\"\r\n") != std::string::npos;
        if (must || below(6) == 0) return quote(value);
        return below(8) == 0 ? pad() + value + pad() : value;
    }

    // A cell as a writer puts it: quoted when it must be (mostly), now and
    // then when it need not be, and now and then wrongly.
    std::string written(const std::string& value)
    {
        switch (below(100)) {
        case 0: return value + "\"x";           // a quote inside a field without quotes
        case 1: return quote(value) + "tail";   // text after the closing quote
        case 2: return quote(value) + "\"";     // a quote after it
        default: break;
        }
        if (below(3000) == 0) return "\"" + value;  // quotes that the next quote closes, if any
        bool must = value.find_first_of(",\"\r\n") != std::string::npos;
        return (must ? below(10) != 0 : below(6) == 0) ? quote(value) : value;
    }

    // A flaw for a cell past the bytes a row keeps of it, which decides what
    // is wrong with the cell before its length does.
    std::string long_cell_flaw()
    {
        switch (below(6)) {
        case 0: return " ";
        case 1: return "\x01";
        case 2: return kind_ == cell_text::utf8 ? "\xC2\x85" : "\xFF";
        case 3: return utf8_now() ? "\xE2\x80\x8B" : "\x81\x36\xA5\x31";  // U+200B
        default: return chinese(1);
        }
    }

    bool utf8_now() { return kind_ == cell_text::utf8 || (kind_ == cell_text::any && !sound_row_ && below(2) == 0); }

    std::string word(std::uint32_t shortest, std::uint32_t longest)
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_";
        std::string out;
        for (std::uint32_t n = from(shortest, longest); n > 0; --n) out += letters[below(sizeof letters - 1)];
        return out;
    }

    std::string chinese(std::uint32_t characters)
    {
        std::string out;
        for (; characters > 0; --characters) {
            if (utf8_now()) {
                std::uint32_t code = from(0x4E00, 0x9FA5);
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(from(0xB0, 0xF7));
                out += static_cast<char>(from(0xA1, 0xFE));
            }
        }
        return out;
    }

    std::string phone()
    {
        std::uint32_t digits = below(10) == 0 ? from(10, 12) : 11;
        std::string out;
        for (; digits > 0; --digits) out += static_cast<char>('0' + below(10));
        return out;
    }

    std::string cell(std::size_t column)
    {
        const char* formulas[] = {"=1+2", "'=1+2", "@x", "'@x", "+5", "-5", "'-5", "''=x", "-a", "'"};
        switch (below(56)) {
        case 0: return "";
        case 1: return word(1, 5) + (below(2) ? " " : "\t") + word(0, 5);
        case 2: return std::string(1, below(2) ? '\x01' : '\x7f') + word(0, 3);
        case 3: return word(20, 30);
        case 4: return chinese(10);  // 20 bytes in GB18030
        case 5: return (utf8_now() ? "\xE2\x80\x8B" : "\x81\x36\xA5\x31") + word(0, 3);  // U+200B
        case 6: return word(0, 3) + "," + word(0, 3);
        case 7: return word(0, 3) + "\"" + word(0, 3);
        case 8: return word(0, 3) + (below(2) ? "\r\n" : "\n") + word(0, 3);
        case 9: return word(0, 3) + "\r" + word(0, 3);
        case 10: return formulas[below(sizeof formulas / sizeof formulas[0])];
        case 11: return (utf8_now() ? "\xF0\xA0\x80\x80" : "\x95\x32\x82\x36") + chinese(below(3));  // U+20000
        case 12:
            if (kind_ == cell_text::utf8) return "\xC2\x85" + word(0, 3);  // U+0085, a C1 control
            return word(0, 3) + (below(3) == 0 ? "\x80" : below(2) ? "\xFF" : "\xD5");
        case 13: return "\"";
        case 14: return word(18, 40) + long_cell_flaw() + word(0, 8);  // what the kept bytes do not show
        case 15: return chinese(from(9, 11)) + (utf8_now() ? "\xF0\xA0\x80\x80" : "\x95\x32\x82\x36");  // across the kept bytes' end
        case 16: return word(300, 2000);
        case 17: return pad() + sound_cell(column) + pad() + pad();
        case 18: return word(1, 5) + std::string(from(15, 30), below(2) ? ' ' : '\t') + (below(2) ? (utf8_now() ? "\xE3\x80\x80" : "\xA1\xA1") : "") + word(0, 3);
        case 19: return chinese(from(1, 3)) + (utf8_now() ? "\xE3\x80\x80" : "\xA1\xA1\xA1");  // A1 after a character's A1
        case 20: return pad();  // nothing but padding
        default: return sound_cell(column);
        }
    }

    // Text that breaks no rule of import, with what a CSV writer must quote.
    std::string sound_cell(std::size_t column)
    {
        const char* guarded[] = {"'=1+2", "'@x", "'-a", "'+a", "''=x"};
        if (column == phone_column) return phone();
        switch (below(24)) {
        case 0: return word(1, 5) + "," + word(1, 5);
        case 1: return word(1, 5) + "\"" + word(0, 5);
        case 2: return guarded[below(sizeof guarded / sizeof guarded[0])];
        case 3: return (utf8_now() ? "\xF0\xA0\x80\x80" : "\x95\x32\x82\x36") + chinese(from(0, 3));  // U+20000
        default: return below(2) ? word(1, 19) : chinese(from(1, 9));
        }
    }

    static constexpr std::size_t phone_column = 6;

    std::mt19937 random_;
    cell_text kind_;
    std::vector<std::string> headings_;
    std::vector<int> order_;  // the field of each column, -1 for one of none
    bool sound_row_ = false;
};
