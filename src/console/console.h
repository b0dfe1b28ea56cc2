// The console: the only code that reads standard input or writes standard output.
//
// Texts inside the program are GB18030 (GBK for all of the program's own texts).
// Where the console speaks UTF-8, text is converted here, on the way out and on
// the way in; a large block may be converted by its writer instead, through the
// converter output_converter() hands out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Thrown by every read that finds the input at its end; the menu loop catches it.
struct end_of_input {};

// Where typed bytes come from.
class console_input {
public:
    virtual ~console_input() = default;
    // Reads at least one byte, blocking as needed; 0 means the input has ended.
    virtual std::size_t read_some(char* buffer, std::size_t capacity) = 0;
    virtual bool is_terminal() const { return false; }
    // Whether typed text arrives as UTF-8 rather than the program's GB18030.
    virtual bool speaks_utf8() const { return false; }
    // Waits for one key press and consumes that key (terminals only).
    virtual void wait_for_key() {}
    // Told before each read what text stands on the output's current line, for
    // a line editor that repaints it.
    virtual void note_prompt(std::string_view) {}
};

// Where the console's bytes go.
class console_output {
public:
    virtual ~console_output() = default;
    virtual void write_all(const char* bytes, std::size_t size) = 0;
    virtual bool is_terminal() const { return false; }
    // Whether text must be written as UTF-8 rather than the program's GB18030.
    virtual bool speaks_utf8() const { return false; }
    // Clears the visible screen and its scroll-back (terminals only).
    virtual void clear() {}
    // The columns of a terminal's lines; 0 when it is none or does not say.
    virtual std::size_t columns() const { return 0; }
    // The system's reason, in the program's encoding, once a write has failed;
    // empty while none has.
    virtual std::string failure() const { return {}; }
};

// Connects the console to the process's standard streams.
void console_use_standard_streams();

// Connects the console to other streams (tests, fuzzing); nothing read or written
// before stays pending. Without errors, error lines go nowhere.
void console_use(console_input& in, console_output& out, console_output* errors = nullptr);

// A command-line argument: the name the platform opens files by (the bytes as
// given on POSIX, UTF-8 on Windows) and the same as text in the program's encoding.
struct command_argument {
    std::string path;
    std::string text;
};

// The process's arguments after the program's name.
std::vector<command_argument> command_line_arguments(int argc, char** argv);

// A name typed in the console's encoding (UTF-8 when utf8), made an argument
// as command_line_arguments makes one.
command_argument typed_argument(std::string_view typed, bool utf8);

// Writing. Text is in the program's encoding; nothing is written before a flush,
// which every read that has to wait for input does first.
//
// write_text and write_line take the program's own texts, string literals
// (or others that stay unchanged where they are while it runs): on a UTF-8
// console each is converted once and its converted form kept by its address. write_data takes what
// was typed or stored (records, file names): it is converted in bulk.
void write_text(const char* text);
void write_line(const char* text);
void write_data(std::string_view text);
void flush_output();

// A field as records and the data file store it: its text, then zero bytes up
// to stored_field_size (none when the text takes them all).
constexpr std::size_t stored_field_size = 20;

// Writes count stored fields, each followed by its separator (ASCII), as a
// listing row does. On a UTF-8 console each field's converted form is kept and
// found again by the field's bytes, for a listing shows the same fields again
// and again.
void write_fields(const char* const* fields, const std::string_view* separators, std::size_t count);

// Writes bytes as they are, whatever the console speaks (a file format's bytes,
// or text converted by output_converter()).
void write_unconverted(std::string_view bytes);

class utf8_bridge;

// What converts text for standard output, or null when it takes the program's
// encoding: for a writer that converts a large block of its own at once, which
// costs less than converting the finished lines again.
const utf8_bridge* output_converter();

// The program's name, before each line it writes to standard error.
constexpr const char* program_name = "student-info";

// Writes a line to standard error, converted like every text, after all that
// was written to standard output before it.
void write_error_line(const std::string& text);

// Writes what is still buffered and, when a write to standard output failed at
// any time, says so on standard error: then the exit status is 1, not status.
int finish_output(int status);

// Reads a decimal integer after white space: false when there is no number or it
// does not fit an int. The rest of the line stays pending.
bool read_integer(int& value);

// Reads the very next byte, white space included.
char read_character();

// A token as typed: its text in the program's encoding, or why there is none.
struct typed_token {
    enum class kind {
        text,
        unrecognized,  // not text in the console's encoding, or a control or invisible character
        overlong,      // longer than any field or key can take, whatever it holds
    };
    kind what = kind::text;
    std::string_view text;  // valid until the next read
};

// Reads one token after white space, as far as the next white space. The rest
// of the line stays pending.
typed_token read_token();

// Discards input through the next line end, unless the last read took one.
void discard_pending_input();

// Reads the rest of the line, through its end, as a file's name typed: white
// space around it left out, made an argument as typed_argument makes one;
// empty for an empty line.
command_argument read_name_line();

void clear_screen();

// Prints the pause prompt and, on a terminal, waits for a key.
void pause_for_key();
