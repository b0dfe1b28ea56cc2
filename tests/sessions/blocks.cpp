/*
 * Turns the collected lines of a block into the bytes they stand for. encode_lines serves typed
 * and printed text: it takes the repeat prefix off a line, expands macros inside it, encodes the
 * result once and appends it as often as asked. parse_file_block works in another order: lines
 * that are wholly one macro are first replaced by the macro's lines, and repeats and file kinds
 * are read from what results. Mistakes carry the place of the line written in the block, even when
 * the text came from a macro.
 */
#include "blocks.h"

#include <map>
#include <sstream>

#include "script_text.h"

namespace scripted {

namespace {

// Takes "{repeat N}" off the start of line: the number of copies it stands for.
std::size_t take_repeat(std::string& line, const std::string& where)
{
    static const std::string repeat = "{repeat ";
    if (!starts_with(line, repeat)) return 1;
    std::size_t close = line.find('}');
    if (close == std::string::npos) bad_script(where, "unclosed {repeat");
    // For "{repeat 3}ab" the prefix is 8 long and the brace is at 9, so the count is the one
    // character "3" and "ab" is left in line.
    int copies = parse_count<int>(line.substr(repeat.size(), close - repeat.size()), "{repeat N}", where);
    line.erase(0, close + 1);
    return static_cast<std::size_t>(copies);
}

// One 160-byte record of eight zero-padded 20-byte GB18030 fields.
std::string encode_record(const std::string& fields_text, const std::string& where)
{
    std::istringstream fields(fields_text);
    std::string record, field;
    for (int i = 0; i < 8; ++i) {
        if (!(fields >> field)) bad_script(where, "a record has eight fields");
        // Reading by words cannot yield an empty field, so "-" stands for one.
        std::string bytes = field == "-" ? "" : encode(field, false, where);
        // Measured after encoding, because the limit is in bytes and not characters; without it
        // the resize below would cut a long field silently.
        if (bytes.size() > 20) bad_script(where, "a field holds 20 bytes (20: no terminator)");
        bytes.resize(20, '\0');
        record += bytes;
    }
    return record;
}

// One line of a file block, after macros and repeats, added to file.
void add_file_line(const std::string& line, const std::string& where, data_file& file)
{
    static const std::map<std::string, file_kind> kinds = {
        {"none", file_kind::none},
        {"directory", file_kind::directory},
        {"link to directory", file_kind::link_to_directory},
        {"fifo", file_kind::fifo},
    };
    auto kind = kinds.find(line);
    if (kind != kinds.end()) {
        // "none" leaves the file as it is, so that a repeat of nothing adds nothing.
        if (kind->second != file_kind::none) file.kind = kind->second;
        return;
    }
    // Set before the content is looked at, so "empty" gives a file of no bytes, which differs from
    // no file.
    file.kind = file_kind::bytes;
    if (line == "empty") return;
    if (starts_with(line, "record ")) {
        file.bytes += encode_record(line.substr(7), where);
    } else if (starts_with(line, "bytes ")) {
        file.bytes += encode(line.substr(6), false, where);
    } else if (starts_with(line, "journal ")) {
        // What the program's journal holds; the file it names is known once laid.
        file.bytes += "student-info journal\n" + std::to_string(parse_count<long long>(line.substr(8), "journal N", where)) + "\n";
        file.names_data_file = true;
    } else if (starts_with(line, "utf8 ")) {
        file.bytes += encode(line.substr(5), true, where);
    } else {
        bad_script(where, "unknown file line: " + line);
    }
}

}  // namespace

std::string encode_lines(const std::vector<numbered_line>& lines, bool utf8, const macro_scope& macros)
{
    static const std::string no_line_end = "{noeol}";
    std::string bytes;
    for (const numbered_line& numbered : lines) {
        std::string line = numbered.text;
        std::size_t copies = take_repeat(line, numbered.where);
        bool ends_line = !ends_with(line, no_line_end);
        // Taken off before the expansion, which would reject {noeol} as an unknown macro.
        if (!ends_line) line.erase(line.size() - no_line_end.size());
        // The line end is added in escaped form, since encode runs afterwards. "{repeat 2}a" gives
        // two lines, "{repeat 2}a{noeol}" gives "aa".
        std::string expanded = expand(line, macros, numbered.where) + (ends_line ? "\\n" : "");
        std::string encoded = encode(expanded, utf8, numbered.where);
        for (std::size_t i = 0; i < copies; ++i) bytes += encoded;
    }
    return bytes;
}

data_file parse_file_block(const std::vector<numbered_line>& lines, const macro_scope& macros)
{
    data_file file;
    for (const numbered_line& numbered : lines) {
        std::vector<std::string> expanded;
        expand_whole_lines({numbered.text}, macros, numbered.where, 0, expanded);
        for (std::string line : expanded) {
            // Read after the macros, so a macro's lines may carry their own repeats. "{repeat
            // 2}{name}" is not wholly a macro, though: {name} stays and is refused as an unknown
            // file line.
            std::size_t copies = take_repeat(line, numbered.where);
            for (std::size_t i = 0; i < copies; ++i) add_file_line(line, numbered.where, file);
        }
    }
    return file;
}

}  // namespace scripted
