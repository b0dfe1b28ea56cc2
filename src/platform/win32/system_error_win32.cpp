// The system's messages come as UTF-16 in the language of the user's Windows.
#include <windows.h>

#include "text/system_error.h"

namespace {

// GB18030, or GBK where the system lacks it.
UINT gb_code_page()
{
    CPINFO info;
    return GetCPInfo(54936, &info) ? 54936 : 936;
}

}  // namespace

std::string system_error_text(unsigned long code)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L'.')) {
        --length;
    }
    std::string out;
    if (length > 0) {
        int size = WideCharToMultiByte(gb_code_page(), 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0) WideCharToMultiByte(gb_code_page(), 0, text, static_cast<int>(length), &out[0], size, nullptr, nullptr);
    }
    LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}
