// Text made safe to show: what cannot be read, and what would drive the
// terminal or hide what stands beside it, becomes '?'.
#include <string>

#include "text/converter.h"
#include "text/printable_text.h"
#include "text/text_checkers.h"

namespace {

// The length of the character that starts text, as the checker finds it; the
// checker is left judging that character alone.
template <typename checker>
std::size_t next_character(std::string_view text, checker& character)
{
    std::size_t length = 0;
    do {
        character.feed(static_cast<unsigned char>(text[length++]));
    } while (character.in_character() && length < text.size());
    return length;
}

}  // namespace

void append_printable_gb18030(std::string_view text, std::string& out)
{
    while (!text.empty()) {
        gb18030_checker character;
        std::size_t length = next_character(text, character);
        if (!character.valid()) {
            out += '?';
            length = 1;  // the next byte may start a character
        } else if (character.has_control() || character.has_invisible()) {
            out.append(length, '?');
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

// Character by character, so that what is not UTF-8, or cannot be converted,
// costs only its own bytes.
void append_printable_from_utf8(std::string_view utf8, const utf8_bridge& bridge, std::string& out)
{
    std::string converted;
    while (!utf8.empty()) {
        utf8_checker character;
        std::size_t length = next_character(utf8, character);
        converted.clear();
        if (!character.valid()) {
            out += '?';
            length = 1;
        } else if (bridge.to_gb18030(utf8.substr(0, length), converted)) {
            append_printable_gb18030(converted, out);
        } else {
            out += '?';
        }
        utf8.remove_prefix(length);
    }
}
