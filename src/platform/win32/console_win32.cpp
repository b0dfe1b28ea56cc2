// The standard streams on Windows. A console is talked to in UTF-16 through the
// console API, so the texts show whatever the console's code page; the console
// module sees it as a UTF-8 stream. Redirected streams carry bytes unchanged.
#include <windows.h>

#include <cwchar>
#include <string>

#include "console/console.h"
#include "platform/system_error.h"
#include "platform/win32/wide_text.h"
#include "text/converter.h"
#include "text/printable_text.h"

namespace {

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool is_modifier_key(WORD key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
           key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

class standard_input : public console_input {
public:
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        if (!console_) {
            DWORD got = 0;
            DWORD wanted = static_cast<DWORD>(capacity);
            if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) return 0;
            return got;
        }
        while (pending_.empty()) {
            if (!read_console_line()) return 0;
        }
        std::size_t size = pending_.size() < capacity ? pending_.size() : capacity;
        pending_.copy(buffer, size);
        pending_.erase(0, size);
        return size;
    }

    bool is_terminal() const override { return console_; }
    bool speaks_utf8() const override { return console_; }

    // The first key pressed that is more than a modifier; its release and any
    // other events stay out of the typed text.
    void wait_for_key() override
    {
        for (;;) {
            INPUT_RECORD event;
            DWORD got = 0;
            if (!ReadConsoleInputW(handle_, &event, 1, &got) || got == 0) return;
            if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
                !is_modifier_key(event.Event.KeyEvent.wVirtualKeyCode)) {
                return;
            }
        }
    }

private:
    // One line from the console, as UTF-8; false at end of input (Ctrl-Z at the
    // start of a line, as the console's own programs take it).
    bool read_console_line()
    {
        wchar_t line[1024];
        std::size_t kept = carried_ ? 1 : 0;
        if (carried_) line[0] = carried_;
        carried_ = 0;
        DWORD got = 0;
        if (!ReadConsoleW(handle_, line + kept, static_cast<DWORD>(1024 - kept), &got, nullptr)) return false;
        std::size_t length = kept + got;
        if (got == 0 || line[0] == 0x1A) return false;
        // Half of a surrogate pair waits for its other half.
        if (line[length - 1] >= 0xD800 && line[length - 1] <= 0xDBFF) carried_ = line[--length];
        pending_ += utf16_to_utf8(std::wstring_view(line, length));
        return true;
    }

    HANDLE handle_ = GetStdHandle(STD_INPUT_HANDLE);
    bool console_ = is_console(handle_);
    std::string pending_;
    wchar_t carried_ = 0;
};

class standard_output : public console_output {
public:
    explicit standard_output(DWORD which) : handle_(GetStdHandle(which)) {}

    // The console module hands over whole texts, so no character is split here.
    // After a failed write nothing more is tried; the dialogue goes on.
    void write_all(const char* bytes, std::size_t size) override
    {
        if (failure_ != 0) return;
        if (console_) {
            std::wstring text = utf8_to_utf16(std::string_view(bytes, size));
            const wchar_t* next = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                DWORD put = 0;
                if (!WriteConsoleW(handle_, next, static_cast<DWORD>(left), &put, nullptr) || put == 0) {
                    failure_ = failure_code();
                    return;
                }
                next += put;
                left -= put;
            }
            return;
        }
        while (size > 0) {
            DWORD put = 0;
            if (!WriteFile(handle_, bytes, static_cast<DWORD>(size), &put, nullptr) || put == 0) {
                failure_ = failure_code();
                return;
            }
            bytes += put;
            size -= put;
        }
    }

    std::string failure() const override { return failure_ == 0 ? "" : system_error_text(failure_); }

    bool is_terminal() const override { return console_; }
    bool speaks_utf8() const override { return console_; }

    // Blanks the whole screen buffer, which is also the console's scroll-back.
    void clear() override
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(handle_, &info)) return;
        DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        COORD origin = {0, 0};
        DWORD written = 0;
        FillConsoleOutputCharacterW(handle_, L' ', cells, origin, &written);
        FillConsoleOutputAttribute(handle_, info.wAttributes, cells, origin, &written);
        SetConsoleCursorPosition(handle_, origin);
    }

    // The console window's width, not its buffer's.
    std::size_t columns() const override
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!console_ || !GetConsoleScreenBufferInfo(handle_, &info)) return 0;
        int columns = info.srWindow.Right - info.srWindow.Left + 1;
        return columns > 0 ? static_cast<std::size_t>(columns) : 0;
    }

private:
    static DWORD failure_code()
    {
        DWORD code = GetLastError();
        return code != 0 ? code : ERROR_WRITE_FAULT;
    }

    HANDLE handle_;
    bool console_ = is_console(handle_);
    DWORD failure_ = 0;
};

}  // namespace

void console_use_standard_streams()
{
    static standard_input in;
    static standard_output out(STD_OUTPUT_HANDLE);
    static standard_output errors(STD_ERROR_HANDLE);
    console_use(in, out, &errors);
}

// The C runtime's own split of the command line, as UTF-16 (shell32's
// CommandLineToArgvW would bring in the window system with it).
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              int* startup_info);

// Read as UTF-16 from the command line, so that any file name arrives whole;
// argv holds them in the ANSI code page, which may not. Their text shows '?'
// for what would drive the terminal or hide itself, so that a name cannot
// forge a line of a message.
std::vector<command_argument> command_line_arguments(int, char**)
{
    std::vector<command_argument> arguments;
    int argc = 0;
    wchar_t** argv = nullptr;
    wchar_t** environment = nullptr;
    int new_mode = 0;
    if (__wgetmainargs(&argc, &argv, &environment, 0, &new_mode) != 0 || argv == nullptr) return arguments;
    utf8_bridge bridge;
    for (int i = 1; i < argc; ++i) {
        command_argument argument{utf16_to_utf8(argv[i]), ""};
        append_printable_from_utf8(argument.path, bridge, argument.text);
        arguments.push_back(argument);
    }
    return arguments;
}

// A typed name made the same: UTF-8 for the system's wide names, whatever
// the console typed it in.
command_argument typed_argument(std::string_view typed, bool utf8)
{
    utf8_bridge bridge;
    command_argument argument;
    if (utf8) {
        argument.path = std::string(typed);
    } else {
        bridge.to_utf8(typed, argument.path);
    }
    append_printable_from_utf8(argument.path, bridge, argument.text);
    return argument;
}
