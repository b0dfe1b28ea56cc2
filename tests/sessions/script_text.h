// What every part of the session parser checks a script's text with: its
// mistakes, its prefixes and suffixes, names and counts.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "session_parser.h"

namespace scripted {

[[noreturn]] inline void bad_script(const std::string& where, const std::string& what)
{
    throw script_error(where + ": " + what);
}

inline bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

inline bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline bool is_identifier(const std::string& name)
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

// Only the escapes of an argument or a file name can be wrong; they are turned
// into bytes when the program is started, as the platform needs them.
inline void check_escapes(const std::string& text, const std::string& where)
{
    encode(text, true, where);
}

}  // namespace scripted
