// GB18030 is code page 54936 on Windows; UTF-16 sits between it and UTF-8.
#include <windows.h>

#include "text/encoding.h"
#include "platform/win32/wide_text.h"

namespace {

// GB18030, or GBK where the system lacks it (it then cannot hold the rare
// characters GBK has not, but every text of the program is GBK).
UINT gb_code_page()
{
    CPINFO info;
    return GetCPInfo(54936, &info) ? 54936 : 936;
}

const UINT gb18030 = gb_code_page();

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

// The length of the GB18030 character that starts at text[0].
std::size_t character_length(std::string_view text)
{
    unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x81 || lead == 0xFF || text.size() < 2) return 1;
    unsigned char second = static_cast<unsigned char>(text[1]);
    return second >= 0x30 && second <= 0x39 && text.size() >= 4 ? 4 : 2;
}

// UTF-16 in the code page given.
std::string from_utf16(UINT code_page, std::wstring_view text)
{
    int length = static_cast<int>(text.size());
    int size = length > 0 ? WideCharToMultiByte(code_page, 0, text.data(), length, nullptr, 0, nullptr, nullptr) : 0;
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(code_page, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view utf8)
{
    int length = static_cast<int>(utf8.size());
    int size = length > 0 ? MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0) : 0;
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &out[0], size);
    return out;
}

std::string utf16_to_utf8(std::wstring_view utf16)
{
    return from_utf16(CP_UTF8, utf16);
}

std::string utf16_to_gb18030(std::wstring_view utf16)
{
    return from_utf16(gb18030, utf16);
}

utf8_bridge::utf8_bridge() : to_utf8_(nullptr), to_gb18030_(nullptr), wide_to_gb18030_(nullptr) {}

utf8_bridge::~utf8_bridge() = default;

bool utf8_bridge::usable() const
{
    CPINFO info;
    return GetCPInfo(gb18030, &info) != 0;
}

void utf8_bridge::to_utf8(std::string_view gb18030_text, std::string& out) const
{
    if (convert(gb18030, CP_UTF8, gb18030_text, out)) return;
    // Character by character, so that only what is not GB18030 becomes '?'.
    while (!gb18030_text.empty()) {
        std::size_t length = character_length(gb18030_text);
        if (!convert(gb18030, CP_UTF8, gb18030_text.substr(0, length), out)) {
            out += '?';
            length = 1;
        }
        gb18030_text.remove_prefix(length);
    }
}

bool utf8_bridge::to_gb18030(std::string_view utf8, std::string& out) const
{
    return utf8_checker::accepts(utf8) && convert(CP_UTF8, gb18030, utf8, out);
}
