#include "console/keys.h"

#include "text/gb18030.h"
#include "text/utf8.h"

namespace {

// Longer than any key sends: a sequence that goes on is taken as ended here.
constexpr int longest_sequence = 32;

// How many bytes follow a character's first byte; a GB18030 lead byte is
// followed by one, or by three when the second is a digit (seen later).
int bytes_after_lead(unsigned char lead, bool utf8)
{
    if (utf8) {
        int length = utf8_sequence_length(lead);
        return length > 1 ? length - 1 : 0;  // a byte that starts none is a key of its own
    }
    return is_gb18030_lead(lead) ? 1 : 0;
}

}  // namespace

bool key_scanner::wants_more(unsigned char byte)
{
    if (++length_ >= longest_sequence) return false;
    switch (part_) {
    case part::start:
        if (byte == 0x1B) {
            part_ = part::escape;
            return true;
        }
        lead_ = byte;
        awaiting_ = bytes_after_lead(byte, utf8_);
        part_ = part::character;
        return awaiting_ > 0;
    case part::escape:
        // ESC [ and ESC O start the sequences keys send; ESC and another byte is Alt and a key.
        if (byte == '[') part_ = part::control_sequence;
        if (byte == 'O') part_ = part::single_shift;
        return byte == '[' || byte == 'O';
    case part::control_sequence:
        return byte < 0x40 || byte > 0x7E;  // parameters until the final byte
    case part::single_shift:
        return false;
    case part::character:
        if (!utf8_ && length_ == 2) awaiting_ = static_cast<int>(gb18030_sequence_length(lead_, byte)) - 1;
        return --awaiting_ > 0;
    }
    return false;
}
