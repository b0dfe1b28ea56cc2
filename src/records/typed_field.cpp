/*
 * Asks for a value until the token typed fits a field, then stores it padded with zeros. refusal
 * turns each kind of bad token into the message to show, and prompt_field repeats on it.
 */
#include "records/typed_field.h"

#include <cstring>

#include "console/console.h"
#include "records/field_rules.h"

namespace {

// Why the token cannot be a field's text; nullptr when it can.
const char* refusal(const typed_token& token)
{
    switch (token.what) {
    case typed_token::kind::unrecognized: return typed_unrecognized_text();
    case typed_token::kind::overlong: return typed_too_long_text();
    case typed_token::kind::text: break;
    }
    static_assert(typed_rules == rule_fits, "typed text asks its length alone");
    return fits_field(token.text) ? nullptr : typed_too_long_text();
}

}  // namespace

void prompt_field(const char* prompt, char (&field)[field_size])
{
    for (;;) {
        write_line(prompt);
        typed_token token = read_token();
        const char* refused = refusal(token);
        if (refused == nullptr) {
            // Done only after acceptance, so a refused token leaves the old value. table_find
            // compares all 20 bytes and needs the zeros: a 3-byte text is followed by 17.
            std::memset(field, 0, field_size);
            token.text.copy(field, token.text.size());
            return;
        }
        write_line(refused);
        discard_pending_input();
    }
}
