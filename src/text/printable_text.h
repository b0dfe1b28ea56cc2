// Text made safe to show: what cannot be read, and what would drive the
// terminal or hide what stands beside it, becomes '?'.
#pragma once

#include <string>
#include <string_view>

class utf8_bridge;

// Appends text, with '?' for each byte that is not part of well-formed GB18030
// and for each byte of a control or an invisible character, so that the result
// is always safe to show.
void append_printable_gb18030(std::string_view text, std::string& out);

// Appends the GB18030 form of UTF-8 text (a file name as the system gives it)
// as append_printable_gb18030 shows it, with '?' for each byte that is not part
// of well-formed UTF-8 and for each character the bridge cannot convert.
void append_printable_from_utf8(std::string_view utf8, const utf8_bridge& bridge, std::string& out);
