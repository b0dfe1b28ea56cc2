#include "console/field_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/converter.h"

// A field is placed in the first free slot from its home on, else in place of
// the one there used longest ago; slots are freed only all at once. So a free
// slot ends the search: the field would have been placed there.
converted_fields::slot& converted_fields::slot_for(std::size_t home)
{
    slot* oldest = &slots_[home];
    for (std::size_t probe = 0; probe < probes_; ++probe) {
        slot& s = slots_[(home + probe) & mask_];
        if (s.last_use == 0) return s;
        if (s.last_use < oldest->last_use) oldest = &s;
    }
    return *oldest;
}

const converted_fields::form* converted_fields::find_or_convert(const key& field, const utf8_bridge& converter)
{
    std::size_t home = home_of(field);
    for (std::size_t probe = 0; probe < probes_; ++probe) {
        std::size_t at = (home + probe) & mask_;
        slot& s = slots_[at];
        if (same_key(s.bytes, field)) {
            slot& found = move_home(home, at);
            found.last_use = ++uses_;
            return &found.converted;
        }
        if (s.last_use == 0) break;
    }
    return convert(field, converter, slot_for(home));
}

// A field found away from its home changes places with the field at its home
// when that one was used less lately and may lie where the found one was (a
// few slots from its own home): so the fields in use come to be found at the
// first look.
converted_fields::slot& converted_fields::move_home(std::size_t home, std::size_t at)
{
    slot& there = slots_[home];
    slot& found = slots_[at];
    bool may_move = ((at - home_of(there.bytes)) & mask_) < probes_;
    if (at == home || there.last_use >= found.last_use || !may_move) return found;
    std::swap(there, found);
    return there;
}

const converted_fields::form* converted_fields::convert(const key& field, const utf8_bridge& converter, slot& into)
{
    char bytes[sizeof(key)];
    std::memcpy(bytes, field, sizeof bytes);
    converting_.clear();
    bulk_.convert(converter, std::string_view(bytes, strnlen(bytes, sizeof bytes)), converting_);
    if (converting_.size() > sizeof into.converted.utf8) return nullptr;
    std::memcpy(into.bytes, field, sizeof into.bytes);
    into.last_use = ++uses_;
    into.converted.size = static_cast<std::uint8_t>(converting_.size());
    converting_.copy(into.converted.utf8, converting_.size());
    return &into.converted;
}

void converted_fields::clear()
{
    // Untouched slots cost no memory: a console that never listed leaves them so.
    if (uses_ == 0) return;
    std::memset(slots_, 0, sizeof slots_);
    uses_ = 0;
}
