// The macros of the session files: who may use which, and their expansion.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace scripted {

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

    found find(const std::string& name) const;

    // The new macro, to be filled with its lines.
    macro& define(const std::string& name, const std::string& where);

private:
    const macro_scope* shared_;
    std::map<std::string, macro> own_;
};

// Names that braces give a meaning of their own, so a macro of that name would
// never be used.
bool is_built_in(const std::string& name);

// Expands {NAME} macros, {row ...}, {any} and {blank}; the result is still escaped text.
std::string expand(const std::string& line, const macro_scope& macros, const std::string& where, int depth = 0);

// A line that is only {NAME} stands for the macro's lines.
void expand_whole_lines(const std::vector<std::string>& lines, const macro_scope& macros, const std::string& where,
                        int depth, std::vector<std::string>& out);

}  // namespace scripted
