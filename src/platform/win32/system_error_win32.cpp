// The system's messages come as UTF-16 in the language of the user's Windows.
#include <windows.h>

#include "platform/system_error.h"
#include "platform/win32/wide_text.h"

// Turns a Windows error code into one line of GB18030 text, or "error" and the number when the
// system has no message.
std::string system_error_text(unsigned long code)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Trims the ending, so "Access is denied." with its line break becomes "Access is denied".
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L'.')) {
        --length;
    }
    std::string out = utf16_to_gb18030(std::wstring_view(text, length));
    // FormatMessageW allocated the buffer; after a failure the pointer is still null, which
    // LocalFree accepts.
    LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}

std::string last_system_error_text()
{
    return system_error_text(GetLastError());
}
