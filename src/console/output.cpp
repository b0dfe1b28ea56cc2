// The output buffer: bytes go out only when the program must wait for input
// or the buffer is full, so a pipe gets few large writes. On a UTF-8 console
// the program's texts are converted once, and data in bulk.
#include <algorithm>
#include <cstring>
#include <string>

#include "console/connection.h"
#include "console/text_cache.h"

namespace {

constexpr std::size_t pending_limit = 4096;

struct output_buffer {
    char bytes[8192];
    std::size_t size = 0;
    std::string converted;
    // Data written to a UTF-8 console, still in the program's encoding: it is
    // converted in one piece when a text or a flush comes, or when it is long.
    std::string pending;
    std::string converting;
    converted_texts texts;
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

// ASCII is the same in both encodings and goes out as it is; only the runs of
// other characters between (names, addresses) go through the converter.
void convert_pending()
{
    output_buffer& o = written;
    if (o.pending.empty()) return;
    o.converting.swap(o.pending);  // a flush on the way in finds nothing pending
    o.pending.clear();
    o.converted.clear();
    std::string_view text = o.converting;
    while (!text.empty()) {
        std::size_t ascii = 0;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        o.converted.append(text.data(), ascii);
        text.remove_prefix(ascii);
        std::size_t other = 0;
        // A GB18030 character's later bytes may be ASCII: a run ends at a lead byte's end.
        while (other < text.size() && static_cast<unsigned char>(text[other]) >= 0x80) other += 2;
        other = std::min(other, text.size());
        connection().utf8->to_utf8(text.substr(0, other), o.converted);
        text.remove_prefix(other);
    }
    write_bytes(o.converted.data(), o.converted.size());
}

}  // namespace

void reset_output()
{
    written.size = 0;
    written.last_line.clear();
    written.pending.clear();
    written.texts.clear();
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
    console_connection& c = connection();
    std::size_t size = std::strlen(text);
    if (!c.utf8_out) {
        write_bytes(text, size);
        return;
    }
    const std::string& utf8 = written.texts.utf8_form(text, size, *c.utf8);
    convert_pending();
    write_bytes(utf8.data(), utf8.size());
}

void write_data(std::string_view text)
{
    if (!connection().utf8_out) {
        write_bytes(text.data(), text.size());
        return;
    }
    written.pending.append(text);
    if (written.pending.size() >= pending_limit) convert_pending();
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
    write_error_line("student-info: 无法写入标准输出: " + reason);
    return 1;
}

void flush_output()
{
    convert_pending();
    if (written.size == 0) return;
    send(written.bytes, written.size);
    written.size = 0;
}
