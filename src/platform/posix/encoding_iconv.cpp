#include <cerrno>
#include <iconv.h>

#include "text/encoding.h"

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Converts all of in, appending to out. With replace, a byte that cannot be
// converted becomes '?' and conversion goes on; without, it fails. The output
// is converted straight into out, with room for the longest result (a
// character grows to at most twice its bytes either way): glibc converts
// through a buffer of its own and, when the output fills up in mid-call,
// converts that buffer again, so small output chunks cost much more.
bool convert(iconv_t converter, std::string_view in, std::string& out, bool replace)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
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

}  // namespace

utf8_bridge::utf8_bridge()
    : to_utf8_(iconv_open("UTF-8", "GB18030")), to_gb18030_(iconv_open("GB18030", "UTF-8"))
{
}

utf8_bridge::~utf8_bridge()
{
    if (to_utf8_ != no_converter) iconv_close(static_cast<iconv_t>(to_utf8_));
    if (to_gb18030_ != no_converter) iconv_close(static_cast<iconv_t>(to_gb18030_));
}

bool utf8_bridge::usable() const
{
    return to_utf8_ != no_converter && to_gb18030_ != no_converter;
}

void utf8_bridge::to_utf8(std::string_view gb18030, std::string& out) const
{
    convert(static_cast<iconv_t>(to_utf8_), gb18030, out, true);
}

bool utf8_bridge::to_gb18030(std::string_view utf8, std::string& out) const
{
    return utf8_checker::accepts(utf8) && convert(static_cast<iconv_t>(to_gb18030_), utf8, out, false);
}
