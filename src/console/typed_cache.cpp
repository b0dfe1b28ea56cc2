/*
 * Looks typed text up by hash in a small set of slots before asking the converter. Each hit or
 * store stamps its slot from a rising counter, which decides the slot replaced next. The result
 * views a slot or converting_, so a later call may overwrite it.
 */
#include "console/typed_cache.h"

#include <cstring>
#include <functional>

#include "text/converter.h"

converted_typed::slot* converted_typed::set_of(std::string_view utf8)
{
    // Hash 130 falls in set 2, whose four slots start at index 8.
    return &slots_[std::hash<std::string_view>{}(utf8) % sets_ * ways_];
}

void converted_typed::keep(slot& into, std::string_view utf8, std::string_view form)
{
    into.last_use = ++uses_;
    into.key_size = static_cast<std::uint8_t>(utf8.size());
    into.form_size = static_cast<std::uint8_t>(form.size());
    utf8.copy(into.key, utf8.size());
    form.copy(into.form, form.size());
}

converted_typed::slot* converted_typed::find(std::string_view utf8, slot*& oldest)
{
    slot* set = set_of(utf8);
    oldest = set;
    for (slot* s = set; s < set + ways_; ++s) {
        if (std::string_view(s->key, s->key_size) == utf8) return s;
        // A free slot's last_use is 0, so it is taken before any used one.
        if (s->last_use < oldest->last_use) oldest = s;
    }
    return nullptr;
}

bool converted_typed::to_gb18030(std::string_view utf8, const utf8_bridge& converter, std::string_view& form)
{
    // Longer text is too long for a field: converted only to be measured.
    bool keepable = utf8.size() <= key_bytes;
    slot* oldest = nullptr;
    if (keepable) {
        if (slot* found = find(utf8, oldest)) {
            found->last_use = ++uses_;
            form = std::string_view(found->form, found->form_size);
            return true;
        }
    }
    converting_.clear();
    if (!converter.to_gb18030(utf8, converting_)) return false;
    form = converting_;
    // Fourteen two-byte characters fit the key, but at four GB18030 bytes each they need 56, too
    // many for a slot.
    if (keepable && converting_.size() <= form_bytes) keep(*oldest, utf8, converting_);
    return true;
}

void converted_typed::clear()
{
    // Untouched slots cost no memory: a dialogue that typed no Chinese leaves them so.
    if (uses_ == 0) return;
    std::memset(slots_, 0, sizeof slots_);
    uses_ = 0;
}
