// GB18030 is code page 54936 on Windows; UTF-16 sits between it and UTF-8.
#include "text/converter.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "text/gb18030.h"
#include "text/text_checkers.h"

namespace {

// Converts through UTF-16; false when the text is not in the source code page.
bool convert(UINT from, UINT to, std::string_view in, std::string& out)
{
    if (in.empty()) return true;
    int source_length = static_cast<int>(in.size());
    int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), source_length, nullptr, 0);
    if (wide <= 0) return false;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), source_length, &text[0], wide);
    int size = WideCharToMultiByte(to, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(size));
    WideCharToMultiByte(to, 0, text.data(), wide, &out[start], size, nullptr, nullptr);
    return true;
}

// The length of the GB18030 character that starts at text[0], or of what is
// left of it.
std::size_t character_length(std::string_view text)
{
    if (text.size() < 2) return 1;
    std::size_t length = gb18030_sequence_length(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
    return std::min(length, text.size());
}

}  // namespace

utf8_bridge::utf8_bridge() : to_utf8_(nullptr), to_gb18030_(nullptr), wide_to_gb18030_(nullptr) {}

utf8_bridge::~utf8_bridge() = default;

bool utf8_bridge::usable() const
{
    CPINFO info;
    return GetCPInfo(gb18030_code_page(), &info) != 0;
}

void utf8_bridge::to_utf8(std::string_view gb18030_text, std::string& out) const
{
    if (convert(gb18030_code_page(), CP_UTF8, gb18030_text, out)) return;
    // Character by character, so that only what is not GB18030 becomes '?'.
    while (!gb18030_text.empty()) {
        std::size_t length = character_length(gb18030_text);
        if (!convert(gb18030_code_page(), CP_UTF8, gb18030_text.substr(0, length), out)) {
            out += '?';
            length = 1;
        }
        gb18030_text.remove_prefix(length);
    }
}

bool utf8_bridge::to_gb18030(std::string_view utf8, std::string& out) const
{
    return utf8_checker::accepts(utf8) && convert(CP_UTF8, gb18030_code_page(), utf8, out);
}

bool plain::to_gb18030(const utf8_bridge& bridge, std::string_view utf8, std::string& out)
{
    return bridge.to_gb18030(utf8, out);  // there is no other way here
}
