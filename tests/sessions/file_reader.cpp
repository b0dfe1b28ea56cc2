/*
 * Reads a session file line by line into sessions and macros. read_line sends each line on
 * according to whether a define, a session or a block is open. The lines of a block are only
 * gathered, and turned into bytes when the next block, session, define or the end of the file
 * closes it. A macro of this file must therefore be defined above the block that uses it. Mistakes
 * are caught for each line and each block, so reading goes on after them.
 */
#include "file_reader.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "blocks.h"
#include "directives.h"
#include "script_text.h"

namespace fs = std::filesystem;

namespace scripted {

namespace {

// Good for one read, which moves the result out. The macro scope is held by reference and must
// outlive the reader.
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
        // The last block has no line after it to end it, so it is closed here, before the result
        // is moved out.
        end_block();
        return std::move(result_);
    }

private:
    void read_line(const std::string& line, const std::string& where)
    {
        // Tested first: inside a define even "=== " and "#" lines belong to the body, and only a
        // line that is exactly "end" closes it.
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
        // This also drops such lines inside a block; text that starts with # has to be written
        // with \x23.
        if (!in_session_ || starts_with(line, "#")) return;  // commentary
        // Tested before the content of a block, so a line such as "out:" always opens a new block
        // and cannot be plain text in one.
        if (start_block(line, where)) return;
        if (!block_.empty()) {
            // An open block takes all other lines, empty ones too, so "key: value" lines have to
            // stand before the session's first block.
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
        // Cleared before the checks that may throw; otherwise the body of a wrong define would be
        // added to the macro before it.
        define_body_ = nullptr;
        define_name_ = name;
        define_where_ = where;
        if (!is_identifier(name)) bad_script(where, "a macro name is an identifier");
        if (is_built_in(name)) bad_script(where, "{" + name + "} is built in");
        define_body_ = &macros_.define(name, where);
    }

    void start_session(const std::string& name, const std::string& where)
    {
        // fill_block writes to the last session, so the open block must be finished before a new
        // one is added.
        end_block();
        result_.sessions.emplace_back();
        // Set before the name is checked, so that the lines under a wrong name are still read and
        // their own mistakes reported.
        in_session_ = true;
        session& script = result_.sessions.back();
        script.where = where;
        if (!is_identifier(name)) bad_script(where, "a session name is an identifier");
        // emplace keeps the entry already there, so the message names the first session of that
        // name.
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
            // Cuts off "file " (5) and " before:" (8): "file a.txt before:" is 18 long, which
            // leaves 5 characters, "a.txt".
            file_name = line.substr(5, line.size() - 5 - 8);
        } else if (starts_with(line, "file ") && line.size() > 13 && ends_with(line, " after:")) {
            block = "other after";
            file_name = line.substr(5, line.size() - 5 - 7);
        } else {
            return false;
        }
        // Must come before block_file_name_ changes, because fill_block still reads the old name.
        end_block();
        block_ = block;
        block_file_name_ = file_name;
        // Checked last: the block is already open, so after a wrong name its lines are not taken
        // for directives.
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
        // A moved-from string or vector has no promised content, so both are emptied explicitly
        // for the next block.
        block_.clear();
        lines_.clear();
        while (!lines.empty() && lines.back().text.empty()) lines.pop_back();  // the gap to what follows
        try {
            fill_block(block, lines);
        } catch (const script_error& error) {
            result_.errors.push_back(error.what());
        }
    }

    // A second block of the same kind in a session replaces the first, since the results are
    // assigned and not appended.
    void fill_block(const std::string& block, const std::vector<numbered_line>& lines)
    {
        session& script = result_.sessions.back();
        if (block == "in") script.input = encode_lines(lines, script.utf8, macros_);
        if (block == "out") script.output = encode_lines(lines, script.utf8, macros_);
        if (block == "err") script.errors = encode_lines(lines, script.utf8, macros_);
        if (block == "file before") script.before = parse_file_block(lines, macros_);
        if (block == "file after") {
            script.after = parse_file_block(lines, macros_);
            // Tells a session without this block apart from one that expects no file.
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

}  // namespace

session_file read_session_file(const std::string& file_name, const std::string& text, macro_scope& macros)
{
    return file_reader(file_name, macros).read(text);
}

}  // namespace scripted
