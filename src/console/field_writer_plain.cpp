/*
 * Builds a row's output in one string, field by field, and keeps no state between calls.
 */
#include "console/field_writer_plain.h"

#include "console/console.h"
#include "text/bulk_conversion.h"

namespace {

std::string_view text_of(const char* field)
{
    // A field filled to all 20 bytes has no zero byte, so the bound is tested before the byte is
    // read.
    std::size_t length = 0;
    while (length < stored_field_size && field[length] != '\0') ++length;
    return std::string_view(field, length);
}

}  // namespace

std::string fields_written_plainly(const char* const* fields, const std::string_view* separators,
                                   std::size_t count, const utf8_bridge* converter)
{
    std::string written;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view text = text_of(fields[i]);
        if (converter == nullptr) {
            written += text;
        } else {
            bulk_to_utf8().convert(*converter, text, written);
        }
        written += separators[i];
    }
    return written;
}
