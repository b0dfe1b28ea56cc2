// The rules of gb18030.h stated plainly, for the tests to hold the fast ways to.
#include "text/gb18030.h"

bool plain::is_plain_gbk(std::string_view text, unsigned char lowest)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto octet = static_cast<unsigned char>(text[i]);
        if (octet >= lowest && octet < 0x7F) continue;
        if (octet < 0x81 || octet == 0xFF || i + 1 == text.size()) return false;
        auto trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}
