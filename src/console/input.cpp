// The reading rules: tokens, integers and characters from typed lines, as
// scanf's %s, %d and %c take them, with the rest of a line left pending.
#include <algorithm>
#include <climits>
#include <string>

#include "console/connection.h"
#include "console/converted_forms.h"
#include "console/keys.h"
#include "text/typed_text.h"

namespace {

// Longest typed token that is kept for conversion. A character's GB18030 form is
// at least two thirds as long as its UTF-8 form, so a token that fits a field has
// at most 28 bytes of UTF-8; anything longer is too long whatever it holds.
constexpr std::size_t token_limit = 64;

struct input_buffer {
    char bytes[4096];
    std::size_t next = 0;
    std::size_t end = 0;
    bool ended = false;
    // Whether the current line's end is still unread; see discard_pending_input.
    bool line_pending = false;
    // The last token read, as far as it is kept.
    char token[token_limit];
    converted_typed conversions;
};

input_buffer typed;

bool is_digit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// The next byte without taking it; -1 once the input has ended.
int peek_byte()
{
    if (typed.next == typed.end) {
        if (typed.ended) return -1;
        flush_output();
        connection().in->note_prompt(current_output_line());
        typed.next = 0;
        typed.end = connection().in->read_some(typed.bytes, sizeof typed.bytes);
        forget_output_line();  // the typed line's end took the cursor to a new line
        if (typed.end == 0) {
            typed.ended = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(typed.bytes[typed.next]);
}

void take_byte()
{
    ++typed.next;
}

// Skips white space and returns the first other byte, left unread.
int skip_white_space()
{
    int byte = peek_byte();
    while (is_white_space(byte)) {
        take_byte();
        byte = peek_byte();
    }
    if (byte == -1) throw end_of_input{};
    return byte;
}

}  // namespace

void reset_input()
{
    typed.next = typed.end = 0;
    typed.ended = false;
    typed.line_pending = false;
    typed.conversions.clear();
}

bool input_waiting()
{
    return typed.next < typed.end;
}

// A key typed ahead is the key pressed: its bytes, and no more, are taken.
void take_typed_ahead_key()
{
    key_scanner key(connection().in->speaks_utf8());
    unsigned char byte = 0;
    do {
        byte = static_cast<unsigned char>(typed.bytes[typed.next++]);
    } while (key.wants_more(byte) && typed.next < typed.end);
}

bool read_integer(int& value)
{
    int byte = skip_white_space();
    typed.line_pending = true;
    bool negative = byte == '-';
    if (byte == '-' || byte == '+') {
        take_byte();
        byte = peek_byte();
    }
    if (!is_digit(byte)) return false;
    long long magnitude = 0;
    for (; is_digit(byte); byte = peek_byte()) {
        take_byte();
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (byte - '0');
    }
    long long number = negative ? -magnitude : magnitude;
    if (number < INT_MIN || number > INT_MAX) return false;
    value = static_cast<int>(number);
    return true;
}

char read_character()
{
    int byte = peek_byte();
    if (byte == -1) throw end_of_input{};
    take_byte();
    typed.line_pending = byte != '\n';
    return static_cast<char>(byte);
}

typed_token read_token()
{
    console_connection& c = connection();
    int byte = skip_white_space();
    typed.line_pending = true;
    std::size_t length = 0;
    const utf8_bridge* utf8 = c.in->speaks_utf8() ? c.utf8.get() : nullptr;
    typed_text_checker checker(utf8 != nullptr);
    for (; byte != -1 && !is_white_space(byte); byte = peek_byte()) {
        take_byte();
        if (length < token_limit) typed.token[length] = static_cast<char>(byte);
        ++length;
        checker.feed(static_cast<unsigned char>(byte));
    }
    if (!checker.acceptable()) return typed_token{typed_token::kind::unrecognized, {}};
    if (length > token_limit) return typed_token{typed_token::kind::overlong, {}};
    std::string_view text(typed.token, length);
    if (utf8 != nullptr && !checker.ascii_only()) {  // ASCII is the same in both
        if (!typed.conversions.to_gb18030(text, *utf8, text)) return typed_token{typed_token::kind::unrecognized, {}};
    }
    return typed_token{typed_token::kind::text, text};
}

command_argument read_name_line()
{
    int byte = peek_byte();
    if (byte == -1) throw end_of_input{};
    std::string line;
    for (; byte != -1 && byte != '\n'; byte = peek_byte()) {
        take_byte();
        line += static_cast<char>(byte);
    }
    if (byte == '\n') take_byte();
    typed.line_pending = false;
    // A name ends at a zero byte, as the system reads it.
    std::size_t first = 0;
    std::size_t end = std::min(line.find('\0'), line.size());
    while (first < end && is_white_space(static_cast<unsigned char>(line[first]))) ++first;
    while (end > first && is_white_space(static_cast<unsigned char>(line[end - 1]))) --end;
    return typed_argument(std::string_view(line).substr(first, end - first), connection().in->speaks_utf8());
}

void discard_pending_input()
{
    if (!typed.line_pending) return;
    typed.line_pending = false;
    for (int byte = peek_byte(); byte != -1; byte = peek_byte()) {
        take_byte();
        if (byte == '\n') return;
    }
}
