// The rules of gb18030.h stated plainly, for the tests to hold the fast ways to.
#include "text/gb18030.h"

bool plain::is_plain_gbk(std::string_view text, unsigned char lowest)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto octet = static_cast<unsigned char>(text[i]);
        if (octet >= lowest && octet < 0x7F) continue;
        if (!is_gb18030_lead(octet) || i + 1 == text.size()) return false;
        if (!is_gb18030_trail(static_cast<unsigned char>(text[++i]))) return false;
    }
    return true;
}
