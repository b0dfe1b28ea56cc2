/*
 * Finds macros by name and expands them in script text. expand works inside a line and joins a
 * macro's lines with an escaped line end; expand_whole_lines puts a macro's lines in place of a
 * line that is nothing but its name. Both recurse into macro bodies with a growing depth, in the
 * scope that defined the macro. The result is still escaped text, which encode turns into bytes
 * later.
 */
#include "macro_expansion.h"

#include <set>
#include <sstream>

#include "script_text.h"

namespace scripted {

// Looks in this scope first, then in the shared one. The scope is returned with the macro so that
// its body can be expanded where it was defined.
macro_scope::found macro_scope::find(const std::string& name) const
{
    auto own = own_.find(name);
    if (own != own_.end()) return {&own->second, this};
    return shared_ != nullptr ? shared_->find(name) : found{};
}

macro& macro_scope::define(const std::string& name, const std::string& where)
{
    // find also searches the shared scope, so a file cannot redefine a shared macro.
    const macro* earlier = find(name).definition;
    if (earlier != nullptr) bad_script(where, "{" + name + "} is already defined at " + earlier->where);
    macro& fresh = own_[name];
    fresh.where = where;
    return fresh;
}

// These names are handled before any lookup, so a macro defined under one would not be reached as
// expected.
bool is_built_in(const std::string& name)
{
    static const std::set<std::string> built_in = {"any", "blank", "noeol", "repeat", "row"};
    return built_in.count(name) > 0;
}

namespace {

// A macro that uses itself would expand for ever; no honest nesting comes near.
constexpr int deepest_nesting = 32;

// {row f1 ... f8}: a listing row; the line's own end follows the last tab.
std::string expand_row(const std::string& fields_text, const std::string& where)
{
    std::istringstream fields(fields_text);
    // Escaped tabs, not real ones, because encode still has to run. The row a b c d e f g h gets
    // one tab after a to d, two after e to g and one after h.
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
        // Lines "a" and "b" give a\nb with no end after the last, as the calling line adds its
        // own. Using found.home means a shared macro does not see the macros of the file that uses
        // it.
        out += (n == 0 ? "" : "\\n") + expand(lines[n], *found.home, where, depth + 1);
    }
    return out;
}

}  // namespace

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
            // The escaped byte that the comparison of outputs takes as its wildcard.
            out += "\\x01";
        } else if (inside != "blank") {
            // {blank} adds nothing, but it keeps a line from being empty in the script, so it
            // survives at the end of a block.
            out += expand_macro(inside, macros, where, depth);
        }
    }
    return out;
}

void expand_whole_lines(const std::vector<std::string>& lines, const macro_scope& macros, const std::string& where,
                        int depth, std::vector<std::string>& out)
{
    if (depth > deepest_nesting) bad_script(where, "macros nest too deep: one uses itself");
    for (const std::string& line : lines) {
        macro_scope::found found;
        if (line.size() > 2 && line.front() == '{' && line.back() == '}') {
            found = macros.find(line.substr(1, line.size() - 2));
        }
        // An unknown name is no mistake here: the line is passed on unchanged, for the caller to
        // judge.
        if (found.definition == nullptr) {
            out.push_back(line);
        } else {
            expand_whole_lines(found.definition->lines, *found.home, where, depth + 1, out);
        }
    }
}

}  // namespace scripted
