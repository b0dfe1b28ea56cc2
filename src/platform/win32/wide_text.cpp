// UTF-16 to and from the code pages, through the Win32 conversions.
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace {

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

// GB18030, or GBK where the system lacks it (it then cannot hold the rare
// characters GBK has not, but every text of the program is GBK).
unsigned gb18030_code_page()
{
    static const UINT code_page = [] {
        CPINFO info;
        return GetCPInfo(54936, &info) ? 54936u : 936u;
    }();
    return code_page;
}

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
    return from_utf16(gb18030_code_page(), utf16);
}
