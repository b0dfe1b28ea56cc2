/*
 * Scans up to the end of the first row, with its state in members so that a piece may end
 * anywhere.
 */
#include "storage/csv_separator.h"

void csv_separator_finder::feed(std::string_view text)
{
    for (std::size_t at = 0; at < text.size() && !ended_; ++at) {
        char byte = text[at];
        // A doubled quote flips this twice and so leaves it as it was.
        if (byte == '"') quoted_ = !quoted_;
        if (byte != '\n' && byte != '\r') in_row_ = true;
        if (quoted_) continue;
        tab_ = tab_ || byte == '\t';
        comma_ = comma_ || byte == ',';
        ended_ = byte == '\n' && in_row_;
    }
}
