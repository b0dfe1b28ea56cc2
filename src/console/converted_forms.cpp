/*
 * Converts what the caches do not hold yet and stores it under its key, so that the next lookup
 * finds it. A result points into a cache slot or the reused converting_, so a later call may
 * overwrite it.
 */
#include "console/converted_forms.h"

#include <cstring>

#include "text/converter.h"

const std::string& converted_texts::convert(const char* text, const utf8_bridge& converter)
{
    std::string& kept = kept_.keep(key_of(text));
    // The slot may hold an earlier text, and to_utf8 appends.
    kept.clear();
    converter.to_utf8(text, kept);
    return kept;
}

const converted_fields::form* converted_fields::convert(const key& field, const utf8_bridge& converter)
{
    char bytes[sizeof(key)];
    std::memcpy(bytes, field.data(), sizeof bytes);
    converting_.clear();
    bulk_.convert(converter, std::string_view(bytes, strnlen(bytes, sizeof bytes)), converting_);
    // Returns before keep, so an oversized form takes no slot.
    if (converting_.size() > sizeof(form::utf8)) return nullptr;
    form& kept = kept_.keep(field);
    kept.size = static_cast<std::uint8_t>(converting_.size());
    converting_.copy(kept.utf8, converting_.size());
    return &kept;
}

converted_typed::key converted_typed::key_of(std::string_view utf8)
{
    char bytes[sizeof(key)] = {};
    utf8.copy(bytes, utf8.size());
    // Tells "ab" from "ab" and a zero byte, which the zero padding would otherwise make equal.
    bytes[sizeof bytes - 1] = static_cast<char>(utf8.size());
    key k;
    std::memcpy(k.data(), bytes, sizeof bytes);
    return k;
}

bool converted_typed::to_gb18030(std::string_view utf8, const utf8_bridge& converter, std::string_view& form)
{
    // Longer text is too long for a field: converted only to be measured.
    bool keepable = !utf8.empty() && utf8.size() <= text_bytes;
    key k{};
    if (keepable) {
        k = key_of(utf8);
        if (const gb18030_form* kept = kept_.find(k)) {
            form = std::string_view(kept->bytes, kept->size);
            return true;
        }
    }
    converting_.clear();
    if (!converter.to_gb18030(utf8, converting_)) return false;
    form = converting_;
    // Two-byte UTF-8 characters can take four bytes in GB18030, so 28 bytes may become 56:
    // returned, but not kept.
    if (keepable && converting_.size() <= sizeof(gb18030_form::bytes)) {
        gb18030_form& kept = kept_.keep(k);
        kept.size = static_cast<std::uint8_t>(converting_.size());
        converting_.copy(kept.bytes, converting_.size());
    }
    return true;
}
