#include "console/text_cache.h"

#include <cstdint>

#include "text/converter.h"

// The first of a few slots from the text's home that holds it or is free;
// when none is, the home slot is taken over.
converted_texts::entry& converted_texts::slot_for(const char* text)
{
    auto where = reinterpret_cast<std::uintptr_t>(text);
    std::size_t home = (where ^ (where >> 9)) % size_;
    for (std::size_t probe = 0; probe < probes_; ++probe) {
        entry& slot = entries_[(home + probe) % size_];
        if (slot.where == text || slot.where == nullptr) return slot;
    }
    return entries_[home];
}

const std::string& converted_texts::utf8_form(const char* text, const utf8_bridge& converter)
{
    entry& cached = slot_for(text);
    if (cached.where != text) {
        used_ = true;
        cached.where = text;
        cached.utf8.clear();
        converter.to_utf8(text, cached.utf8);
    }
    return cached.utf8;
}

void converted_texts::clear()
{
    if (!used_) return;  // the common case: connected once, at start
    for (entry& cached : entries_) cached = entry{};
    used_ = false;
}
