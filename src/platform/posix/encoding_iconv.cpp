#include <cerrno>
#include <iconv.h>

#include "text/encoding.h"

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Converts all of in, appending to out. With replace, a byte that cannot be
// converted becomes '?' and conversion goes on; without, it fails.
bool convert(iconv_t converter, std::string_view in, std::string& out, bool replace)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* source = const_cast<char*>(in.data());
    std::size_t source_left = in.size();
    char chunk[256];
    while (source_left > 0) {
        char* target = chunk;
        std::size_t target_left = sizeof chunk;
        std::size_t result = iconv(converter, &source, &source_left, &target, &target_left);
        out.append(chunk, static_cast<std::size_t>(target - chunk));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (!replace) return false;
        out.push_back('?');
        ++source;
        --source_left;
    }
    return true;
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
