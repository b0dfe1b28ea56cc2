// The one cache of the console's converted texts: a value kept for each key
// (a text's address, a stored field's bytes, a typed text's bytes), in a fixed
// number of slots, with no allocation of its own.
//
// A key lies in one of the few slots from its home on, its hash; when those
// are all taken, the one used longest ago makes room. A key found away from
// its home changes places with a key used less lately there, so that the keys
// in use come to be found at the first look, which is inline.
//
// The slots are not initialized: a cache lies in static storage, which starts
// zeroed and costs no memory until used, or is value-initialized (`cache{}`).
// A key of all zero words stands for a free slot and is never looked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// A key: what it stands for, in whole words.
template <std::size_t words>
using cache_key = std::array<std::uint64_t, words>;

template <typename value, std::size_t key_words, unsigned size_bits>
class bounded_cache {
public:
    using key = cache_key<key_words>;

    // What is kept for k, or nullptr.
    value* find(const key& k)
    {
        slot& home = slots_[home_of(k)];
        if (!same_key(home.k, k)) return find_near_home(k);
        home.last_use = ++uses_;
        return &home.kept;
    }

    // The value to set for k, which find did not find: in a free slot near
    // its home, else in place of the one there used longest ago.
    value& keep(const key& k)
    {
        slot& s = slot_for(home_of(k));
        s.k = k;
        s.last_use = ++uses_;
        return s.kept;
    }

    void clear()
    {
        if (uses_ == 0) return;  // never used: its slots are still untouched
        for (slot& s : slots_) s = slot{};
        uses_ = 0;
    }

private:
    struct slot {
        key k;
        std::uint32_t last_use;  // 0: free
        value kept;
    };

    static constexpr std::size_t size_ = std::size_t{1} << size_bits;
    static constexpr std::size_t mask_ = size_ - 1;
    static constexpr std::size_t probes_ = 8;

    static bool same_key(const key& a, const key& b)
    {
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < key_words; ++i) differ |= a[i] ^ b[i];
        return differ == 0;
    }

    static std::uint64_t rotated(std::uint64_t word, unsigned by)
    {
        return by == 0 ? word : word << by | word >> (64 - by);
    }

    // The words folded into one and multiplied, whose top bits then depend on
    // every bit: one multiplication, as this runs for every text looked for.
    static std::size_t home_of(const key& k)
    {
        std::uint64_t folded = 0;
        for (std::size_t i = 0; i < key_words; ++i) folded ^= rotated(k[i], static_cast<unsigned>(21 * i % 64));
        return static_cast<std::size_t>((folded * 0x9E3779B97F4A7C15u) >> (64 - size_bits));
    }

    // Keys are placed in the first free slot from their home on, and slots are
    // freed only all at once: so a free slot ends the search. Not inline, so
    // that the first look stays small wherever it is inlined.
    [[gnu::noinline]] value* find_near_home(const key& k)
    {
        std::size_t home = home_of(k);
        for (std::size_t probe = 1; probe < probes_; ++probe) {
            std::size_t at = (home + probe) & mask_;
            slot& s = slots_[at];
            if (s.last_use == 0) break;
            if (!same_key(s.k, k)) continue;
            slot& found = move_home(home, at);
            found.last_use = ++uses_;
            return &found.kept;
        }
        return nullptr;
    }

    slot& slot_for(std::size_t home)
    {
        slot* oldest = &slots_[home];
        for (std::size_t probe = 0; probe < probes_; ++probe) {
            slot& s = slots_[(home + probe) & mask_];
            if (s.last_use == 0) return s;
            if (s.last_use < oldest->last_use) oldest = &s;
        }
        return *oldest;
    }

    // The key at home gives way when it was used less lately and may lie
    // where the found one was (within its own few slots).
    slot& move_home(std::size_t home, std::size_t at)
    {
        slot& there = slots_[home];
        slot& found = slots_[at];
        bool may_move = ((at - home_of(there.k)) & mask_) < probes_;
        if (there.last_use >= found.last_use || !may_move) return found;
        std::swap(there, found);
        return there;
    }

    slot slots_[size_];
    std::uint32_t uses_ = 0;
};
