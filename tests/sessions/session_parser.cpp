// Reads session files into sessions. A mistake is collected with its file and
// line, and reading goes on, so that one broken file fails alone and shows all
// its mistakes at once.
#include "session_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iconv.h>
#include <set>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace scripted {

std::string convert(const std::string& text, const char* to, const char* from)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out;
    char* source = const_cast<char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char chunk[512];
        char* target = chunk;
        std::size_t room = sizeof chunk;
        std::size_t result = iconv(converter, &source, &left, &target, &room);
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // shown as U+FFFD when reporting
            ++source;
            --left;
        }
    }
    iconv_close(converter);
    return out;
}

namespace {

[[noreturn]] void bad_script(const std::string& where, const std::string& what)
{
    throw script_error(where + ": " + what);
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool is_identifier(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// A whole number of at least 0 that is the whole text: "1x" or "-1" is a
// mistake rather than 1 or a huge count.
template <typename Number>
Number parse_count(const std::string& text, const std::string& what, const std::string& where)
{
    Number value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0) {
        bad_script(where, what + " takes a whole number, not \"" + text + "\"");
    }
    return value;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- macros -----------------------------------------------------------------

struct macro {
    std::vector<std::string> lines;
    std::string where;  // its define line
};

// The macros one file may use: its own and, through shared, those of
// macros.txt. A name is defined once, so that no file can change what a name
// means elsewhere; and a body is expanded with the macros of the file that
// defined it, so that a shared macro never picks up one file's name.
class macro_scope {
public:
    explicit macro_scope(const macro_scope* shared = nullptr) : shared_(shared) {}

    struct found {
        const macro* definition = nullptr;
        const macro_scope* home = nullptr;  // the scope its body is expanded in
    };

    found find(const std::string& name) const
    {
        auto own = own_.find(name);
        if (own != own_.end()) return {&own->second, this};
        return shared_ != nullptr ? shared_->find(name) : found{};
    }

    // The new macro, to be filled with its lines.
    macro& define(const std::string& name, const std::string& where)
    {
        const macro* earlier = find(name).definition;
        if (earlier != nullptr) bad_script(where, "{" + name + "} is already defined at " + earlier->where);
        macro& fresh = own_[name];
        fresh.where = where;
        return fresh;
    }

private:
    const macro_scope* shared_;
    std::map<std::string, macro> own_;
};

// Names that braces give a meaning of their own, so a macro of that name would
// never be used.
bool is_built_in(const std::string& name)
{
    static const std::set<std::string> built_in = {"any", "blank", "noeol", "repeat", "row"};
    return built_in.count(name) > 0;
}

// A macro that uses itself would expand for ever; no honest nesting comes near.
constexpr int deepest_nesting = 32;

std::string expand(const std::string& line, const macro_scope& macros, const std::string& where, int depth = 0);

// {row f1 ... f8}: a listing row; the line's own end follows the last tab.
std::string expand_row(const std::string& fields_text, const std::string& where)
{
    std::istringstream fields(fields_text);
    const char* separators[] = {"\\t", "\\t", "\\t", "\\t", "\\t\\t", "\\t\\t", "\\t\\t", "\\t"};
    std::string out, field;
    for (const char* separator : separators) {
        if (!(fields >> field)) bad_script(where, "a row has eight fields");
        out += (field == "-" ? "" : field) + separator;
    }
    return out;
}

std::string expand_macro(const std::string& name, const macro_scope& macros, const std::string& where, int depth)
{
    macro_scope::found found = macros.find(name);
    if (found.definition == nullptr) bad_script(where, "unknown macro {" + name + "}");
    const std::vector<std::string>& lines = found.definition->lines;
    std::string out;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        out += (n == 0 ? "" : "\\n") + expand(lines[n], *found.home, where, depth + 1);
    }
    return out;
}

// Expands {NAME} macros, {row ...}, {any} and {blank}; the result is still escaped text.
std::string expand(const std::string& line, const macro_scope& macros, const std::string& where, int depth)
{
    if (depth > deepest_nesting) bad_script(where, "macros nest too deep: one uses itself");
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '{') {
            out += line[i++];
            continue;
        }
        std::size_t close = line.find('}', i);
        if (close == std::string::npos) bad_script(where, "unclosed {");
        std::string inside = line.substr(i + 1, close - i - 1);
        i = close + 1;
        if (starts_with(inside, "row ")) {
            out += expand_row(inside.substr(4), where);
        } else if (inside == "any") {
            out += "\\x01";
        } else if (inside != "blank") {
            out += expand_macro(inside, macros, where, depth);
        }
    }
    return out;
}

// A line that is only {NAME} stands for the macro's lines.
void expand_whole_lines(const std::vector<std::string>& lines, const macro_scope& macros, const std::string& where,
                        int depth, std::vector<std::string>& out)
{
    if (depth > deepest_nesting) bad_script(where, "macros nest too deep: one uses itself");
    for (const std::string& line : lines) {
        macro_scope::found found;
        if (line.size() > 2 && line.front() == '{' && line.back() == '}') {
            found = macros.find(line.substr(1, line.size() - 2));
        }
        if (found.definition == nullptr) {
            out.push_back(line);
        } else {
            expand_whole_lines(found.definition->lines, *found.home, where, depth + 1, out);
        }
    }
}

// ---- turning lines into bytes -------------------------------------------------

struct numbered_line {
    std::string text;
    std::string where;
};

// Takes "{repeat N}" off the start of line: the number of copies it stands for.
std::size_t take_repeat(std::string& line, const std::string& where)
{
    static const std::string repeat = "{repeat ";
    if (!starts_with(line, repeat)) return 1;
    std::size_t close = line.find('}');
    if (close == std::string::npos) bad_script(where, "unclosed {repeat");
    int copies = parse_count<int>(line.substr(repeat.size(), close - repeat.size()), "{repeat N}", where);
    line.erase(0, close + 1);
    return static_cast<std::size_t>(copies);
}

// The bytes of lines: each line followed by a line end, unless {noeol} ends it.
std::string encode_lines(const std::vector<numbered_line>& lines, bool utf8, const macro_scope& macros)
{
    static const std::string no_line_end = "{noeol}";
    std::string bytes;
    for (const numbered_line& numbered : lines) {
        std::string line = numbered.text;
        std::size_t copies = take_repeat(line, numbered.where);
        bool ends_line = !ends_with(line, no_line_end);
        if (!ends_line) line.erase(line.size() - no_line_end.size());
        std::string expanded = expand(line, macros, numbered.where) + (ends_line ? "\\n" : "");
        std::string encoded = encode(expanded, utf8, numbered.where);
        for (std::size_t i = 0; i < copies; ++i) bytes += encoded;
    }
    return bytes;
}

// One 160-byte record of eight zero-padded 20-byte GB18030 fields.
std::string encode_record(const std::string& fields_text, const std::string& where)
{
    std::istringstream fields(fields_text);
    std::string record, field;
    for (int i = 0; i < 8; ++i) {
        if (!(fields >> field)) bad_script(where, "a record has eight fields");
        std::string bytes = field == "-" ? "" : encode(field, false, where);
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
    file.kind = file_kind::bytes;
    if (line == "empty") return;
    if (starts_with(line, "record ")) {
        file.bytes += encode_record(line.substr(7), where);
    } else if (starts_with(line, "bytes ")) {
        file.bytes += encode(line.substr(6), false, where);
    } else if (starts_with(line, "utf8 ")) {
        file.bytes += encode(line.substr(5), true, where);
    } else {
        bad_script(where, "unknown file line: " + line);
    }
}

data_file parse_file_block(const std::vector<numbered_line>& lines, const macro_scope& macros)
{
    data_file file;
    for (const numbered_line& numbered : lines) {
        std::vector<std::string> expanded;
        expand_whole_lines({numbered.text}, macros, numbered.where, 0, expanded);
        for (std::string line : expanded) {
            std::size_t copies = take_repeat(line, numbered.where);
            for (std::size_t i = 0; i < copies; ++i) add_file_line(line, numbered.where, file);
        }
    }
    return file;
}

// Only the escapes of an argument or a file name can be wrong; they are turned
// into bytes when the program is started, as the platform needs them.
void check_escapes(const std::string& text, const std::string& where)
{
    encode(text, true, where);
}

// ---- the directives of a session ------------------------------------------------

void set_locale(session& script, const std::string& value, const std::string&)
{
    script.locale = value;
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    script.utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void set_arguments(session& script, const std::string& value, const std::string& where)
{
    std::istringstream words(value);
    for (std::string word; words >> word;) {
        check_escapes(word, where);
        script.arguments.push_back(word);
    }
}

void set_data_file(session& script, const std::string& value, const std::string& where)
{
    check_escapes(value, where);
    script.data_file_name = value;
}

void set_output_to(session& script, const std::string& value, const std::string&)
{
    script.output_to = value;
}

void set_posix_only(session& script, const std::string& value, const std::string& where)
{
    if (value.empty()) bad_script(where, "posix only: says why");
    script.posix_only = value;
}

void set_exit(session& script, const std::string& value, const std::string& where)
{
    script.exit_status = parse_count<int>(value, "exit:", where);
}

void set_file_size_limit(session& script, const std::string& value, const std::string& where)
{
    script.file_size_limit = parse_count<long>(value, "file size limit:", where);
}

void set_filesystem_size(session& script, const std::string& value, const std::string& where)
{
    script.filesystem_size = parse_count<long>(value, "filesystem size:", where);
}

// A "key: value" line of a session outside its blocks.
void set_value(session& script, const std::string& line, const std::string& where)
{
    using setter = void (*)(session&, const std::string& value, const std::string& where);
    static const std::pair<std::string, setter> keys[] = {
        {"locale: ", set_locale},
        {"args: ", set_arguments},
        {"data file: ", set_data_file},
        {"output to: ", set_output_to},
        {"exit: ", set_exit},
        {"file size limit: ", set_file_size_limit},
        {"filesystem size: ", set_filesystem_size},
        {"posix only: ", set_posix_only},
    };
    for (const auto& [key, set] : keys) {
        if (starts_with(line, key)) return set(script, line.substr(key.size()), where);
    }
    bad_script(where, "unknown line: " + line);
}

// ---- one file ---------------------------------------------------------------

// Reads the blocks of one file: "=== name" starts a session, "define name" ...
// "end" a macro; inside a session, "in:", "out:", "err:", "file before:",
// "file after:" and "file NAME before:" or "after:" start blocks and
// "key: value" lines set the rest.
class file_reader {
public:
    file_reader(const std::string& file_name, macro_scope& macros) : file_name_(file_name), macros_(macros)
    {
        result_.name = fs::path(file_name).stem().string();
    }

    session_file read(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            std::string where = file_name_ + ":" + std::to_string(++number);
            try {
                read_line(line, where);
            } catch (const script_error& error) {
                result_.errors.push_back(error.what());
            }
        }
        if (in_define_) result_.errors.push_back(define_where_ + ": define " + define_name_ + " has no end");
        end_block();
        return std::move(result_);
    }

private:
    void read_line(const std::string& line, const std::string& where)
    {
        if (in_define_) {
            if (line == "end") {
                in_define_ = false;
            } else if (define_body_ != nullptr) {
                define_body_->lines.push_back(line);
            }
            return;
        }
        if (starts_with(line, "define ")) return start_define(line.substr(7), where);
        if (starts_with(line, "=== ")) return start_session(line.substr(4), where);
        if (!in_session_ || starts_with(line, "#")) return;  // commentary
        if (start_block(line, where)) return;
        if (!block_.empty()) {
            lines_.push_back({line, where});
        } else if (!line.empty()) {
            set_value(result_.sessions.back(), line, where);
        }
    }

    // A define ends the session before it. Its body is read up to "end" even
    // when the name is wrong, so that the body is not taken for directives.
    void start_define(const std::string& name, const std::string& where)
    {
        end_block();
        in_session_ = false;
        in_define_ = true;
        define_body_ = nullptr;
        define_name_ = name;
        define_where_ = where;
        if (!is_identifier(name)) bad_script(where, "a macro name is an identifier");
        if (is_built_in(name)) bad_script(where, "{" + name + "} is built in");
        define_body_ = &macros_.define(name, where);
    }

    void start_session(const std::string& name, const std::string& where)
    {
        end_block();
        result_.sessions.emplace_back();
        in_session_ = true;
        session& script = result_.sessions.back();
        script.where = where;
        if (!is_identifier(name)) bad_script(where, "a session name is an identifier");
        auto [earlier, fresh] = session_wheres_.emplace(name, where);
        if (!fresh) bad_script(where, "session " + name + " is already at " + earlier->second);
        script.name = result_.name + "_" + name;  // unique across files
    }

    bool start_block(const std::string& line, const std::string& where)
    {
        static const std::set<std::string> own_blocks = {"in:", "out:", "err:", "file before:", "file after:"};
        std::string block, file_name;
        if (own_blocks.count(line) > 0) {
            block = line.substr(0, line.size() - 1);
        } else if (starts_with(line, "file ") && line.size() > 13 && ends_with(line, " before:")) {
            block = "other before";
            file_name = line.substr(5, line.size() - 5 - 8);
        } else if (starts_with(line, "file ") && line.size() > 13 && ends_with(line, " after:")) {
            block = "other after";
            file_name = line.substr(5, line.size() - 5 - 7);
        } else {
            return false;
        }
        end_block();
        block_ = block;
        block_file_name_ = file_name;
        if (!file_name.empty()) check_escapes(file_name, where);
        return true;
    }

    // Turns the lines of the block just read into bytes; a mistake there is
    // collected here, so that the line that ended the block is still read.
    void end_block()
    {
        if (block_.empty()) return;
        std::string block = std::move(block_);
        std::vector<numbered_line> lines = std::move(lines_);
        block_.clear();
        lines_.clear();
        while (!lines.empty() && lines.back().text.empty()) lines.pop_back();  // the gap to what follows
        try {
            fill_block(block, lines);
        } catch (const script_error& error) {
            result_.errors.push_back(error.what());
        }
    }

    void fill_block(const std::string& block, const std::vector<numbered_line>& lines)
    {
        session& script = result_.sessions.back();
        if (block == "in") script.input = encode_lines(lines, script.utf8, macros_);
        if (block == "out") script.output = encode_lines(lines, script.utf8, macros_);
        if (block == "err") script.errors = encode_lines(lines, script.utf8, macros_);
        if (block == "file before") script.before = parse_file_block(lines, macros_);
        if (block == "file after") {
            script.after = parse_file_block(lines, macros_);
            script.after_given = true;
        }
        if (block == "other before") script.others_before[block_file_name_] = parse_file_block(lines, macros_);
        if (block == "other after") script.others_after[block_file_name_] = parse_file_block(lines, macros_);
    }

    std::string file_name_;
    macro_scope& macros_;
    session_file result_;
    bool in_session_ = false;
    std::map<std::string, std::string> session_wheres_;  // a session's name, where it starts
    bool in_define_ = false;
    macro* define_body_ = nullptr;  // null while the body of a wrong define is skipped
    std::string define_name_, define_where_;
    std::string block_;  // "in", "out", "err", "file before", "other after", ...; empty between blocks
    std::string block_file_name_;  // for "other ..." blocks
    std::vector<numbered_line> lines_;
};

bool is_shared(const session_text& text)
{
    return text.file_name == "macros.txt";
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string encode(const std::string& text, bool utf8, const std::string& where)
{
    std::string out, pending_text;
    auto flush_text = [&] {
        out += utf8 ? pending_text : convert(pending_text, "GB18030", "UTF-8");
        pending_text.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            pending_text += text[i];
            continue;
        }
        if (++i == text.size()) bad_script(where, "a lone \\ ends the line");
        switch (text[i]) {
        case 't': pending_text += '\t'; break;
        case 'r': pending_text += '\r'; break;
        case 'n': pending_text += '\n'; break;
        case 'e': pending_text += '\x1b'; break;
        case '\\': pending_text += '\\'; break;
        case 'x': {
            int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
            if (low < 0) bad_script(where, "\\x takes two hex digits");
            flush_text();
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: bad_script(where, std::string("unknown escape \\") + text[i]);
        }
    }
    flush_text();
    return out;
}

std::vector<session_file> parse_session_texts(const std::vector<session_text>& texts)
{
    macro_scope shared;
    std::vector<session_file> files;
    // The shared macros first, so that every text may use them.
    for (const session_text& text : texts) {
        if (is_shared(text)) files.push_back(file_reader(text.file_name, shared).read(text.text));
    }
    for (const session_text& text : texts) {
        if (is_shared(text)) continue;
        macro_scope own(&shared);
        files.push_back(file_reader(text.file_name, own).read(text.text));
    }
    return files;
}

std::vector<session_file> load_session_files(const fs::path& dir)
{
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<session_text> texts;
    for (const fs::path& path : paths) texts.push_back({path.filename().string(), read_text(path)});
    return parse_session_texts(texts);
}

}  // namespace scripted
