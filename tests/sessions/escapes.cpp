// Escaped script text into bytes, and text between encodings.
#include <cerrno>
#include <iconv.h>

#include "script_text.h"
#include "session_parser.h"

namespace scripted {

// Converts through a small buffer, emptied into out each round, so the length of the result need
// not be known beforehand. Bytes that cannot be converted do not stop it.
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
        // Appended before the error is looked at, since iconv may have converted some characters
        // before it stopped.
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        // E2BIG only means that chunk is full. On other errors one byte is skipped, so left
        // shrinks and the loop ends even on a character cut off at the end.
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

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Plain text gathers in pending_text and is converted in whole runs, so that no multi-byte
// character is split; bytes written as \x go straight to out and are never converted.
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
            // i is at the x here, so both digits must lie within text. low stays -1 when high is
            // wrong, which lets one check cover both.
            int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
            int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
            if (low < 0) bad_script(where, "\\x takes two hex digits");
            // Text before the byte must go out first to keep the order. For a\x1bc that is "a",
            // then 1 * 16 + 11 = 27, then "c".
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

}  // namespace scripted
