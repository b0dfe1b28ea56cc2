// What a field's text may hold, in GB18030, wherever it comes from: typed at
// the console, changed, imported from a CSV cell or read from a saved record.
// Each of them asks the rules that are its own: a saved field's length is told
// by its 20 bytes, typed text never holds white space, and only entry and
// import hold a phone number to its length.
#pragma once

#include <string>
#include <string_view>

#include "records/student.h"

// The ways a text can break the rules, in the order they are looked for.
enum class field_fault {
    none,
    empty,
    white_space,
    control_character,  // also as a byte inside a character that is not GB18030
    not_gb18030,
    invisible_character,
    too_long,      // more than field_size - 1 bytes
    wrong_phone_length,  // not phone_length bytes
};

// The rules, one bit each; a user names the ones it asks.
enum field_rule : unsigned {
    rule_not_empty = 1,
    rule_no_white_space = 2,
    rule_characters = 4,  // no control or invisible character, well-formed GB18030
    rule_fits = 8,
    rule_phone_length = 16,
};

// Typed text is judged by its characters as it is read, in the console's
// encoding, by the same checkers of text/ that rule_characters asks: a token
// the console hands on as text keeps this rule (tests/records holds the two
// alike), and its length is what is left to ask.
constexpr unsigned typed_rules = rule_fits;

// The rule rule_fits asks: at most field_size - 1 bytes, the terminator's room
// left. Inline, as typed text asks nothing else.
inline bool fits_field(std::string_view text)
{
    return text.size() < field_size;
}
constexpr unsigned stored_rules = rule_not_empty | rule_characters;
constexpr unsigned imported_rules = rule_not_empty | rule_no_white_space | rule_characters | rule_fits;

// The first rule of those asked that text breaks, or none. The plain
// statement of the rules, character by character.
field_fault first_fault(std::string_view text, unsigned rules);

// The same answer, at once for text of printable ASCII and two-byte GBK
// characters only (nearly every field), which breaks no character rule.
field_fault first_fault_quick(std::string_view text, unsigned rules);

// What the dialogue says when a typed value is refused, and asks again.
const char* typed_too_long_text();
const char* typed_unrecognized_text();

// What a fault of an imported cell is, after the name of its column (为空
// and what to put instead, 超过19字节 and what fits, ...); for
// wrong_phone_length after the phone's heading.
std::string fault_description(field_fault fault);

// What entry says when the table holds table_capacity records.
const char* table_full_text();
