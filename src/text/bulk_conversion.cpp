#include "text/bulk_conversion.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ascii.h"
#include "text/converter.h"
#include "text/gb18030.h"
#include "text/utf8.h"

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

namespace {

constexpr std::uint32_t not_asked = 0;
constexpr std::uint32_t no_form = 1;
constexpr char32_t plane_size = 0x10000;

char* put_form(std::uint32_t form, char* to)
{
    if (form > 0xFFFF) {
        *to++ = static_cast<char>(form >> 24);
        *to++ = static_cast<char>(form >> 16);
    }
    *to++ = static_cast<char>(form >> 8);
    *to++ = static_cast<char>(form);
    return to;
}

// The bytes of a form of two or four bytes as one number; 0 for another length.
std::uint32_t form_number(std::string_view bytes)
{
    if (bytes.size() != 2 && bytes.size() != 4) return 0;
    std::uint32_t form = gb18030_form_number(bytes);
    return form > no_form ? form : 0;
}

// Copies the run of ASCII at text[at] to to, moving both past it; 16 bytes at
// a time where there are 16, which may write up to 16 bytes more than the run
// (room the caller has: twice what is left of the text).
void copy_ascii(std::string_view text, std::size_t& at, char*& to)
{
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
#if defined(__SSE2__)
        if (text.size() - at >= 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk);
            auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
            std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(high));
            at += ascii;
            to += ascii;
            continue;
        }
#endif
        *to++ = text[at++];
    }
}

// The code point of the plain three-byte character at text[at] (most of
// Chinese), or 0 when none stands there.
char32_t plain_three_byte_at(std::string_view text, std::size_t at)
{
    if (!is_plain_three_byte_at(text, at)) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
    return char32_t{bytes[0] & 0x0Fu} << 12 | char32_t{bytes[1] & 0x3Fu} << 6 | (bytes[2] & 0x3Fu);
}

}  // namespace

bool bulk_to_gb18030::convert(const utf8_bridge& converter, std::string_view utf8, std::string& out)
{
    // No character takes more than twice its UTF-8 bytes in GB18030.
    std::size_t start = out.size();
    out.resize(start + 2 * utf8.size() + 16);
    char* to = &out[start];
    for (std::size_t at = 0; at < utf8.size();) {
        copy_ascii(utf8, at, to);
        if (at == utf8.size()) break;
        // A known character of Chinese text at once; the rest the long way.
        char32_t chinese = forms_ ? plain_three_byte_at(utf8, at) : 0;
        std::uint32_t known = chinese != 0 ? forms_.get()[chinese] : not_asked;
        if (known > no_form) {
            to = put_form(known, to);
            at += 3;
            continue;
        }
        if (!convert_character(converter, utf8, at, to, out)) return false;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return true;
}

bool bulk_to_gb18030::convert_character(const utf8_bridge& converter, std::string_view utf8, std::size_t& at,
                                        char*& to, std::string& out)
{
    utf8_character decoded = plain::decode_utf8_character(utf8.substr(at));
    if (decoded.is != utf8_character::form::whole) return false;
    char32_t code_point = decoded.code_point;
    std::size_t length = decoded.length;
    std::string_view character = utf8.substr(at, length);
    at += length;
    std::uint32_t form = code_point < plane_size ? form_of(converter, character, code_point) : 0;
    if (form == no_form) return substituted(to);
    if (form != 0) {
        to = put_form(form, to);
        return true;
    }
    // Beyond the plane, or a form of another length: as the converter gives it.
    asked_.clear();
    if (!converter.to_gb18030(character, asked_)) return substituted(to);
    std::size_t used = static_cast<std::size_t>(to - out.data());
    if (asked_.size() > 2 * length) out.resize(out.size() + asked_.size());
    to = out.data() + used;
    to += asked_.copy(to, asked_.size());
    return true;
}

// A character without a form: the substitute put at to, or a failure.
bool bulk_to_gb18030::substituted(char*& to) const
{
    if (substitutes_) *to++ = substitute_;
    return substitutes_;
}

std::uint32_t bulk_to_gb18030::form_of(const utf8_bridge& converter, std::string_view bytes, char32_t code_point)
{
    if (!forms_) {
        forms_.reset(static_cast<std::uint32_t*>(std::calloc(plane_size, sizeof(std::uint32_t))));
        if (!forms_) throw std::bad_alloc();
    }
    std::uint32_t& form = forms_.get()[code_point];
    if (form != not_asked) return form;
    asked_.clear();
    if (!converter.to_gb18030(bytes, asked_)) return form = no_form;
    form = form_number(asked_);
    return form;
}

void plain::bulk_to_utf8(const utf8_bridge& converter, std::string_view gb18030, std::string& out)
{
    converter.to_utf8(gb18030, out);
}

bool plain::bulk_to_gb18030(const utf8_bridge& converter, std::string_view utf8, std::string& out)
{
    return converter.to_gb18030(utf8, out);
}
