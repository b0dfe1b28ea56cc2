#include "text/bulk_conversion.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/converter.h"
#include "text/gb18030.h"

namespace {

// Where the run of other characters than ASCII that starts at text[at] ends:
// at an ASCII byte that never continues a character (a line end, a space, a
// comma, ...), where the converter ends a character however it reads the
// bytes before, so that the run converts as it would in the whole text. A
// digit or a letter may be a character's later byte and goes with the run.
std::size_t end_of_gb18030_run(std::string_view text, std::size_t at)
{
    auto ends_run = [](char byte) {
        auto octet = static_cast<unsigned char>(byte);
        return octet < 0x80 && never_continues_gb18030(octet);
    };
    while (at < text.size() && !ends_run(text[at])) ++at;
    return at;
}

}  // namespace

void converted_pieces::to_utf8(const utf8_bridge& converter)
{
    converted_.clear();
    next_ = 0;
    converter.to_utf8(gathered_, converted_);
}

bool converted_pieces::to_gb18030(const utf8_bridge& converter)
{
    converted_.clear();
    next_ = 0;
    return converter.to_gb18030(gathered_, converted_);
}

std::string_view converted_pieces::next()
{
    std::size_t from = next_ < converted_.size() ? next_ : converted_.size();
    std::size_t end = converted_.find('\n', from);
    if (end == std::string::npos) end = converted_.size();
    next_ = end + 1;
    return std::string_view(converted_).substr(from, end - from);
}

namespace {

// Appends text to out with each of its runs replaced by the next converted
// piece, in one resize: every byte of the text but the runs', and every
// converted byte but the line ends.
void put_back(std::string_view text, const std::vector<text_run>& runs, std::size_t run_bytes,
              converted_pieces& pieces, std::string& out)
{
    std::size_t start = out.size();
    out.resize(start + text.size() - run_bytes + pieces.converted().size() - runs.size());
    char* to = &out[start];
    std::size_t from = 0;  // in text
    for (const text_run& other : runs) {
        to += text.copy(to, other.start - from, from);
        std::string_view piece = pieces.next();
        to += piece.copy(to, piece.size());
        from = other.end;
    }
    to += text.copy(to, text.size() - from, from);
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace

void bulk_to_utf8::convert(const utf8_bridge& converter, std::string_view text, std::string& out)
{
    pieces_.clear();
    runs_.clear();
    std::size_t run_bytes = 0;
    for (std::size_t at = ascii_prefix(text); at < text.size(); at += ascii_prefix(text.substr(at))) {
        std::size_t end = end_of_gb18030_run(text, at);
        runs_.push_back(text_run{at, end});
        pieces_.add(text.substr(at, end - at));
        run_bytes += end - at;
        at = end;
    }
    pieces_.to_utf8(converter);
    put_back(text, runs_, run_bytes, pieces_, out);
}

bool bulk_to_gb18030::convert(const utf8_bridge& converter, std::string_view utf8, std::string& out)
{
    // A part at a time, each ended at an ASCII byte (never inside a character),
    // so that what is kept of the runs stays small however long the text.
    constexpr std::size_t part_size = 64 * 1024;
    for (std::size_t from = 0; from < utf8.size();) {
        std::size_t end = std::min(from + part_size, utf8.size());
        end += non_ascii_prefix(utf8.substr(end));
        if (!convert_part(converter, utf8.substr(from, end - from), out)) return false;
        from = end;
    }
    return true;
}

bool bulk_to_gb18030::convert_part(const utf8_bridge& converter, std::string_view utf8, std::string& out)
{
    pieces_.clear();
    runs_.clear();
    std::size_t run_bytes = 0;
    for (std::size_t at = ascii_prefix(utf8); at < utf8.size(); at += ascii_prefix(utf8.substr(at))) {
        std::size_t end = at + non_ascii_prefix(utf8.substr(at));
        runs_.push_back(text_run{at, end});
        pieces_.add(utf8.substr(at, end - at));
        run_bytes += end - at;
        at = end;
    }
    if (!pieces_.to_gb18030(converter)) return false;
    put_back(utf8, runs_, run_bytes, pieces_, out);
    return true;
}

void plain::bulk_to_utf8(const utf8_bridge& converter, std::string_view gb18030, std::string& out)
{
    converter.to_utf8(gb18030, out);
}

bool plain::bulk_to_gb18030(const utf8_bridge& converter, std::string_view utf8, std::string& out)
{
    return converter.to_gb18030(utf8, out);
}
