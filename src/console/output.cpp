// The output buffer: bytes go out only when the program must wait for input
// or the buffer is full, so a pipe gets few large writes. On a UTF-8 console
// the program's texts and stored fields are converted once, other data in bulk.
#include <cstdint>
#include <cstring>
#include <string>

#include "console/connection.h"
#include "console/converted_forms.h"

namespace {

constexpr std::size_t pending_limit = 4096;

struct output_buffer {
    char bytes[8192];
    std::size_t size = 0;
    // The converter when standard output speaks UTF-8, else nullptr; kept from
    // the connection, which every write would otherwise ask.
    const utf8_bridge* utf8 = nullptr;
    std::string converted;
    // Data written to a UTF-8 console, still in the program's encoding: it is
    // converted in one piece when a text or a flush comes, or when it is long.
    std::string pending;
    std::string converting;
    bulk_to_utf8 bulk;
    converted_texts texts;
    converted_fields fields;
    std::string last_line;
};

output_buffer written;

void send(const char* bytes, std::size_t size)
{
    connection().out->write_all(bytes, size);
    std::size_t line_start = size;
    while (line_start > 0 && bytes[line_start - 1] != '\n') --line_start;
    if (line_start > 0) written.last_line.clear();
    written.last_line.append(bytes + line_start, size - line_start);
}

// Writes the UTF-8 form of text, converted in bulk.
void write_converted(std::string_view text)
{
    output_buffer& o = written;
    o.converted.clear();
    o.bulk.convert(*o.utf8, text, o.converted);
    write_bytes(o.converted.data(), o.converted.size());
}

// ASCII is the same in both encodings and goes out as it is; only the runs of
// other characters between (names, addresses) go through the converter.
void convert_pending()
{
    output_buffer& o = written;
    if (o.pending.empty()) return;
    o.converting.swap(o.pending);  // a flush on the way in finds nothing pending
    o.pending.clear();
    write_converted(o.converting);
}

// A text of the program's in its kept UTF-8 form. Not inline: where the
// console takes the program's encoding, the texts go in as they are, and
// their writers stay as small as that.
[[gnu::noinline]] void write_kept_text(const char* text)
{
    output_buffer& o = written;
    const std::string& utf8 = o.texts.utf8_form(text, *o.utf8);
    convert_pending();
    write_bytes(utf8.data(), utf8.size());
}

constexpr std::uint64_t high_bits = 0x8080808080808080u;
constexpr std::uint64_t low_seven_bits = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::size_t short_separator = 2;
// What one field and a short separator may take in the buffer.
constexpr std::size_t field_room = sizeof(converted_fields::form::utf8) + short_separator;
static_assert(field_room >= sizeof(converted_fields::key) + short_separator, "room for a field copied whole");

// The top bit of each zero byte of word: the sum sets a byte's top bit unless
// the byte is zero, and never carries into the next byte.
std::uint64_t zero_bytes(std::uint64_t word)
{
    return ~(((word & low_seven_bits) + low_seven_bits) | word | low_seven_bits);
}

// The place of the first byte in memory whose top bit marks holds (not 0).
std::size_t first_marked_byte(std::uint64_t marks)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<unsigned>(__builtin_clzll(marks)) / 8;
#else
    return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
#endif
}

// The length of a stored field's text, up to its first zero byte. Word by
// word, as this runs for every field of every row listed; the key's padding
// is zero, so the last word always has one.
std::size_t text_length(const converted_fields::key& field)
{
    if (std::uint64_t marks = zero_bytes(field[0])) return first_marked_byte(marks);
    if (std::uint64_t marks = zero_bytes(field[1])) return 8 + first_marked_byte(marks);
    return 16 + first_marked_byte(zero_bytes(field[2]));
}

// A stored field's bytes as the cache's key: zero-padded words, loaded one by
// one, which lets the compiler keep them in registers.
void load_key(const char* field, converted_fields::key& key)
{
    key[2] = 0;
    std::memcpy(&key[0], field, 8);
    std::memcpy(&key[1], field + 8, 8);
    std::memcpy(&key[2], field + 16, stored_field_size - 16);
}

bool is_ascii(const converted_fields::key& key)
{
    return ((key[0] | key[1] | key[2]) & high_bits) == 0;
}

// The field writers: each puts a field at position at of the buffer, which
// has field_room bytes free there, and returns the position after it.

// A field as it is, its key loaded.
std::size_t copy_field(const char* field, const converted_fields::key& key, std::size_t at)
{
    std::memcpy(written.bytes + at, field, stored_field_size);  // what follows the text is overwritten next
    return at + text_length(key);
}

std::size_t put_field(const char* field, std::size_t at)
{
    converted_fields::key key;
    load_key(field, key);
    return copy_field(field, key, at);
}

// A field too long in UTF-8 for the cache goes the way of all data; then it
// leaves room for a short separator at least, as the other writers do.
std::size_t put_in_bulk(const char* field, std::size_t at)
{
    output_buffer& o = written;
    o.size = at;
    o.pending.append(field, strnlen(field, stored_field_size));
    convert_pending();
    if (sizeof o.bytes - o.size < short_separator) flush_output();
    return o.size;
}

// A field on a UTF-8 console: ASCII, the same in both encodings, as it is,
// other text in its kept UTF-8 form.
std::size_t put_converted_field(const char* field, std::size_t at)
{
    output_buffer& o = written;
    converted_fields::key key;
    load_key(field, key);
    if (is_ascii(key)) return copy_field(field, key, at);
    const converted_fields::form* form = o.fields.utf8_form(key, *o.utf8);
    if (form == nullptr) return put_in_bulk(field, at);
    std::memcpy(o.bytes + at, form->utf8, sizeof form->utf8);
    return at + form->size;
}

// Puts a separator of one or two bytes at to, without a call. Two bytes go
// in either way: for one, the second is a copy that the next bytes overwrite.
void put_short_separator(std::string_view separator, char* to)
{
    to[0] = separator.front();
    to[1] = separator.back();
}

bool is_short(std::string_view separator)
{
    return separator.size() - 1 < short_separator;  // 1 or 2: empty wraps round
}

// Each field, put by put_one, and its separator. A template, so that each
// console's loop has its own field writer inlined; the position stays in a
// local, not in the buffer, which every byte stored might change. The rule
// all this keeps is stated plainly in field_writer_plain.cpp, which the tests
// hold it to.
template <typename field_writer>
void put_fields(const char* const* fields, const std::string_view* separators, std::size_t count, field_writer put_one)
{
    output_buffer& o = written;
    constexpr std::size_t last_start = sizeof o.bytes - field_room;
    std::size_t at = o.size;
    for (std::size_t i = 0; i < count; ++i) {
        if (at > last_start) {
            o.size = at;
            flush_output();
            at = o.size;
        }
        at = put_one(fields[i], at);
        std::string_view separator = separators[i];
        if (!is_short(separator)) {
            o.size = at;
            write_bytes(separator.data(), separator.size());
            at = o.size;
            continue;
        }
        put_short_separator(separator, o.bytes + at);
        at += separator.size();
    }
    o.size = at;
}

}  // namespace

void reset_output()
{
    console_connection& c = connection();
    written.size = 0;
    written.utf8 = c.out->speaks_utf8() ? c.utf8.get() : nullptr;
    written.last_line.clear();
    written.pending.clear();
    written.texts.clear();
    written.fields.clear();
}

const std::string& current_output_line()
{
    return written.last_line;
}

void forget_output_line()
{
    written.last_line.clear();
}

void write_bytes(const char* bytes, std::size_t size)
{
    output_buffer& o = written;
    if (size > sizeof o.bytes - o.size) flush_output();
    if (size > sizeof o.bytes) {
        send(bytes, size);
        return;
    }
    std::memcpy(o.bytes + o.size, bytes, size);
    o.size += size;
}

void write_text(const char* text)
{
    if (written.utf8 == nullptr) {
        write_bytes(text, std::strlen(text));
        return;
    }
    write_kept_text(text);
}

void write_data(std::string_view text)
{
    if (written.utf8 == nullptr) {
        write_bytes(text.data(), text.size());
        return;
    }
    // A long piece goes through the converter as it is, not copied first.
    if (text.size() >= pending_limit) {
        convert_pending();
        write_converted(text);
        return;
    }
    written.pending.append(text);
    if (written.pending.size() >= pending_limit) convert_pending();
}

void write_fields(const char* const* fields, const std::string_view* separators, std::size_t count)
{
    convert_pending();  // what came before goes out first
    if (written.utf8 == nullptr) {
        put_fields(fields, separators, count, [](const char* field, std::size_t at) { return put_field(field, at); });
    } else {
        put_fields(fields, separators, count,
                   [](const char* field, std::size_t at) { return put_converted_field(field, at); });
    }
}

void write_line(const char* text)
{
    write_text(text);
    write_bytes("\n", 1);
}

void write_unconverted(std::string_view bytes)
{
    convert_pending();  // what came before goes out first
    write_bytes(bytes.data(), bytes.size());
}

const utf8_bridge* output_converter()
{
    return written.utf8;
}

void write_error_line(const std::string& text)
{
    console_connection& c = connection();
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
    std::string reason = connection().out->failure();
    if (reason.empty()) return status;
    write_error_line(std::string(program_name) + ": 无法写入标准输出: " + reason);
    return 1;
}

void flush_output()
{
    convert_pending();
    if (written.size == 0) return;
    send(written.bytes, written.size);
    written.size = 0;
}
