// The ASCII scans stated plainly, a byte at a time: what the fast ones in
// ascii.h must find.
#include "text/ascii.h"

namespace {

bool is_ascii(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

}  // namespace

std::size_t plain::ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && is_ascii(text[at])) ++at;
    return at;
}

std::size_t plain::non_ascii_prefix(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && !is_ascii(text[at])) ++at;
    return at;
}
