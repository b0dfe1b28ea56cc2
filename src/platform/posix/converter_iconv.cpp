// The conversion through glibc's iconv.
#include "text/converter.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

#include "text/text_checkers.h"
#include "text/utf8.h"

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Converts all of in, appending to out. With replace, a byte that cannot be
// converted becomes '?' and conversion goes on; without, it fails. The output
// is converted straight into out, with room for the longest result (a
// character grows to at most twice its bytes either way): glibc converts
// through a buffer of its own and, when the output fills up in mid-call,
// converts that buffer again, so small output chunks cost much more.
//
// The encodings here keep no state between whole characters; a call stopped by
// a byte it cannot convert may keep some, so the converter is reset after
// that, not before every call.
bool convert(iconv_t converter, std::string_view in, std::string& out, bool replace)
{
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    std::size_t used = out.size();
    out.resize(used + 2 * in.size() + 8);
    bool converted = true;
    while (source_left > 0) {
        char* target = &out[used];
        std::size_t target_left = out.size() - used;
        std::size_t result = iconv(converter, &source, &source_left, &target, &target_left);
        used = static_cast<std::size_t>(target - out.data());
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno != E2BIG) {
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            if (!replace) {
                converted = false;
                break;
            }
            out[used++] = '?';  // the room for it is always kept
            ++source;
            --source_left;
        }
        if (out.size() - used < 2 * source_left + 8) out.resize(used + 2 * source_left + 8);
    }
    out.resize(used);
    return converted;
}

// Text up to this long (a typed field) is decoded here and converted from wide
// characters: glibc converts UTF-8 in two steps, through its own wide form, and
// for a few characters that step and the check before it cost more than the
// conversion. Longer text keeps the check's fast scans: plain::to_gb18030, the
// plain way, which the tests hold the short one to.
constexpr std::size_t short_text = 64;
static_assert(sizeof(wchar_t) == sizeof(char32_t), "glibc's wide characters are code points, as char32_t");

}  // namespace

utf8_bridge::utf8_bridge()
    : to_utf8_(iconv_open("UTF-8", "GB18030")),
      to_gb18030_(iconv_open("GB18030", "UTF-8")),
      wide_to_gb18030_(iconv_open("GB18030", "WCHAR_T"))
{
}

utf8_bridge::~utf8_bridge()
{
    if (to_utf8_ != no_converter) iconv_close(static_cast<iconv_t>(to_utf8_));
    if (to_gb18030_ != no_converter) iconv_close(static_cast<iconv_t>(to_gb18030_));
    if (wide_to_gb18030_ != no_converter) iconv_close(static_cast<iconv_t>(wide_to_gb18030_));
}

bool utf8_bridge::usable() const
{
    return to_utf8_ != no_converter && to_gb18030_ != no_converter && wide_to_gb18030_ != no_converter;
}

void utf8_bridge::to_utf8(std::string_view gb18030, std::string& out) const
{
    convert(static_cast<iconv_t>(to_utf8_), gb18030, out, true);
}

bool utf8_bridge::to_gb18030(std::string_view utf8, std::string& out) const
{
    if (utf8.size() > short_text) return plain::to_gb18030(*this, utf8, out);
    char32_t code_points[short_text];
    std::ptrdiff_t count = decode_utf8(utf8, code_points);
    if (count < 0) return false;
    char converted[4 * short_text];  // a character takes four bytes at most
    char* source = reinterpret_cast<char*>(code_points);
    std::size_t source_left = static_cast<std::size_t>(count) * sizeof(char32_t);
    char* target = converted;
    std::size_t target_left = sizeof converted;
    auto converter = static_cast<iconv_t>(wide_to_gb18030_);
    if (iconv(converter, &source, &source_left, &target, &target_left) == static_cast<std::size_t>(-1)) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return false;
    }
    out.append(converted, static_cast<std::size_t>(target - converted));
    return true;
}

bool plain::to_gb18030(const utf8_bridge& bridge, std::string_view utf8, std::string& out)
{
    return utf8_checker::accepts(utf8) && convert(static_cast<iconv_t>(bridge.to_gb18030_), utf8, out, false);
}
