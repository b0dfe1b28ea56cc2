#include "console/console.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "console/encoding.h"
#include "console/keys.h"

namespace {

constexpr const char* too_long_message = "输入过长,最多19个字节,请重新输入";
constexpr const char* unrecognized_message = "输入包含无法识别的字符,请重新输入";
constexpr const char* pause_prompt = "请按任意键继续. . .";

// Longest typed token that is kept for conversion. A character's GB18030 form is
// at least two thirds as long as its UTF-8 form, so a token that fits a field has
// at most 28 bytes of UTF-8; anything longer is too long whatever it holds.
constexpr std::size_t token_limit = 64;

// The program's own texts in the form a UTF-8 console takes, by where they
// lie; the text itself is compared too, so a pointer reused for another text
// is converted anew.
struct cached_text {
    const char* where = nullptr;
    std::string text;
    std::string utf8;
};

constexpr std::size_t text_cache_size = 128;  // the program has some 80 texts
constexpr std::size_t cache_probes = 8;
constexpr std::size_t pending_limit = 4096;

// The one console of the process, standing in for standard input and output.
struct console_state {
    console_input* in = nullptr;
    console_output* out = nullptr;
    console_output* errors = nullptr;
    std::unique_ptr<utf8_bridge> utf8;  // set when either stream speaks UTF-8
    bool utf8_in = false;
    bool utf8_out = false;

    char input[4096];
    std::size_t input_next = 0;
    std::size_t input_end = 0;
    bool input_ended = false;
    // Whether the current line's end is still unread; see discard_pending_input.
    bool line_pending = false;

    char output[8192];
    std::size_t output_size = 0;
    std::string converted;
    // Data written to a UTF-8 console, still in the program's encoding: it is
    // converted in one piece when a text or a flush comes, or when it is long.
    std::string pending;
    std::string converting;
    cached_text texts[text_cache_size];
    // What was written since the last line end, as the screen shows it.
    std::string last_line;
};

console_state the_console;

bool is_white_space(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

bool is_digit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// The next byte without taking it; -1 once the input has ended.
int peek_byte()
{
    console_state& c = the_console;
    if (c.input_next == c.input_end) {
        if (c.input_ended) return -1;
        flush_output();
        c.in->note_prompt(c.last_line);
        c.input_next = 0;
        c.input_end = c.in->read_some(c.input, sizeof c.input);
        c.last_line.clear();  // the typed line's end took the cursor to a new line
        if (c.input_end == 0) {
            c.input_ended = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(c.input[c.input_next]);
}

void take_byte()
{
    ++the_console.input_next;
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

void send(const char* bytes, std::size_t size)
{
    console_state& c = the_console;
    c.out->write_all(bytes, size);
    std::size_t line_start = size;
    while (line_start > 0 && bytes[line_start - 1] != '\n') --line_start;
    if (line_start > 0) c.last_line.clear();
    c.last_line.append(bytes + line_start, size - line_start);
}

void write_bytes(const char* bytes, std::size_t size)
{
    console_state& c = the_console;
    if (size > sizeof c.output - c.output_size) flush_output();
    if (size > sizeof c.output) {
        send(bytes, size);
        return;
    }
    std::memcpy(c.output + c.output_size, bytes, size);
    c.output_size += size;
}

enum class token_result { stored, too_long, unrecognized };

// What a field may take from the console: well-formed text in the console's
// encoding with no control character (a zero byte would also end the field's
// text early; an escape sequence would drive the terminal when listed).
class typed_text_checker {
public:
    explicit typed_text_checker(bool utf8) : utf8_(utf8) {}

    void feed(unsigned char byte)
    {
        if (utf8_) {
            as_utf8_.feed(byte);
        } else {
            as_gb18030_.feed(byte);
        }
    }

    bool acceptable() const
    {
        return utf8_ ? as_utf8_.valid() && !as_utf8_.has_control()
                     : as_gb18030_.valid() && !as_gb18030_.has_control();
    }

private:
    bool utf8_;
    utf8_checker as_utf8_;
    gb18030_checker as_gb18030_;
};

token_result read_token(char* field, std::size_t capacity)
{
    console_state& c = the_console;
    int byte = skip_white_space();
    c.line_pending = true;
    char token[token_limit];
    std::size_t length = 0;
    typed_text_checker checker(c.utf8_in);
    for (; byte != -1 && !is_white_space(byte); byte = peek_byte()) {
        take_byte();
        if (length < token_limit) token[length] = static_cast<char>(byte);
        ++length;
        checker.feed(static_cast<unsigned char>(byte));
    }
    if (!checker.acceptable()) return token_result::unrecognized;
    if (length > token_limit) return token_result::too_long;
    std::string_view text(token, length);
    if (c.utf8_in) {
        c.converted.clear();
        if (!c.utf8->to_gb18030(text, c.converted)) return token_result::unrecognized;
        text = c.converted;
    }
    if (text.size() >= capacity) return token_result::too_long;
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), text.size());
    return token_result::stored;
}

// Where a text is kept: the first of a few slots from its home that holds it
// or is free; when none is, the home slot is taken over.
cached_text& cache_slot(const char* text)
{
    console_state& c = the_console;
    auto where = reinterpret_cast<std::uintptr_t>(text);
    std::size_t home = (where ^ (where >> 9)) % text_cache_size;
    for (std::size_t probe = 0; probe < cache_probes; ++probe) {
        cached_text& slot = c.texts[(home + probe) % text_cache_size];
        if (slot.where == text || slot.where == nullptr) return slot;
    }
    return c.texts[home];
}

// The UTF-8 form of one of the program's texts.
const std::string& utf8_form(const char* text, std::size_t size)
{
    cached_text& cached = cache_slot(text);
    if (cached.where != text || cached.text.size() != size || cached.text.compare(0, size, text, size) != 0) {
        cached.where = text;
        cached.text.assign(text, size);
        cached.utf8.clear();
        the_console.utf8->to_utf8(cached.text, cached.utf8);
    }
    return cached.utf8;
}

// ASCII is the same in both encodings and goes out as it is; only the runs of
// other characters between (names, addresses) go through the converter.
void convert_pending()
{
    console_state& c = the_console;
    if (c.pending.empty()) return;
    c.converting.swap(c.pending);  // a flush on the way in finds nothing pending
    c.pending.clear();
    c.converted.clear();
    std::string_view text = c.converting;
    while (!text.empty()) {
        std::size_t ascii = 0;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        c.converted.append(text.data(), ascii);
        text.remove_prefix(ascii);
        std::size_t other = 0;
        // A GB18030 character's later bytes may be ASCII: a run ends at a lead byte's end.
        while (other < text.size() && static_cast<unsigned char>(text[other]) >= 0x80) other += 2;
        other = std::min(other, text.size());
        c.utf8->to_utf8(text.substr(0, other), c.converted);
        text.remove_prefix(other);
    }
    write_bytes(c.converted.data(), c.converted.size());
}

// A key typed ahead is the key pressed: its bytes, and no more, are taken.
void take_typed_ahead_key()
{
    console_state& c = the_console;
    key_scanner key(c.in->speaks_utf8());
    unsigned char byte = 0;
    do {
        byte = static_cast<unsigned char>(c.input[c.input_next++]);
    } while (key.wants_more(byte) && c.input_next < c.input_end);
}

}  // namespace

void console_use(console_input& in, console_output& out, console_output* errors)
{
    console_state& c = the_console;
    c.in = &in;
    c.out = &out;
    c.errors = errors;
    bool any_utf8 = in.speaks_utf8() || out.speaks_utf8() || (errors != nullptr && errors->speaks_utf8());
    c.utf8.reset(any_utf8 ? new utf8_bridge : nullptr);
    if (c.utf8 && !c.utf8->usable()) c.utf8.reset();  // no converter: pass bytes on
    c.utf8_in = c.utf8 && in.speaks_utf8();
    c.utf8_out = c.utf8 && out.speaks_utf8();
    c.input_next = c.input_end = 0;
    c.input_ended = false;
    c.line_pending = false;
    c.output_size = 0;
    c.last_line.clear();
    c.pending.clear();
    for (cached_text& cached : c.texts) cached = cached_text{};
}

void write_text(const char* text)
{
    console_state& c = the_console;
    std::size_t size = std::strlen(text);
    if (!c.utf8_out) {
        write_bytes(text, size);
        return;
    }
    const std::string& utf8 = utf8_form(text, size);
    convert_pending();
    write_bytes(utf8.data(), utf8.size());
}

void write_data(std::string_view text)
{
    console_state& c = the_console;
    if (!c.utf8_out) {
        write_bytes(text.data(), text.size());
        return;
    }
    c.pending.append(text);
    if (c.pending.size() >= pending_limit) convert_pending();
}

void write_line(const char* text)
{
    write_text(text);
    write_bytes("\n", 1);
}

void write_unconverted(std::string_view bytes)
{
    write_bytes(bytes.data(), bytes.size());
}

void write_error_line(const std::string& text)
{
    console_state& c = the_console;
    flush_output();
    if (c.errors == nullptr) return;
    std::string line;
    if (c.utf8 && c.errors->speaks_utf8()) {
        c.utf8->to_utf8(text, line);
    } else {
        line = text;
    }
    line += '\n';
    c.errors->write_all(line.data(), line.size());
}

int finish_output(int status)
{
    flush_output();
    std::string reason = the_console.out->failure();
    if (reason.empty()) return status;
    write_error_line("student-info: 无法写入标准输出: " + reason);
    return 1;
}

void flush_output()
{
    console_state& c = the_console;
    convert_pending();
    if (c.output_size == 0) return;
    send(c.output, c.output_size);
    c.output_size = 0;
}

bool read_integer(int& value)
{
    int byte = skip_white_space();
    the_console.line_pending = true;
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
    the_console.line_pending = byte != '\n';
    return static_cast<char>(byte);
}

void prompt_token(const char* prompt, char* field, std::size_t capacity)
{
    for (;;) {
        write_line(prompt);
        token_result result = read_token(field, capacity);
        if (result == token_result::stored) return;
        write_line(result == token_result::too_long ? too_long_message : unrecognized_message);
        discard_pending_input();
    }
}

void discard_pending_input()
{
    if (!the_console.line_pending) return;
    the_console.line_pending = false;
    for (int byte = peek_byte(); byte != -1; byte = peek_byte()) {
        take_byte();
        if (byte == '\n') return;
    }
}

void clear_screen()
{
    if (!the_console.out->is_terminal()) return;
    flush_output();
    the_console.out->clear();
    the_console.last_line.clear();
}

void pause_for_key()
{
    console_state& c = the_console;
    write_text(pause_prompt);
    if (c.in->is_terminal()) {
        flush_output();
        if (c.input_next < c.input_end) {
            take_typed_ahead_key();
        } else {
            c.in->wait_for_key();
        }
    }
    write_bytes("\n", 1);
}
