// The console's one cache: whatever it keeps, forgets or moves, a key finds
// only its own value; it holds the keys used last; clearing forgets all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "console/bounded_cache.h"

namespace {

using key3 = cache_key<3>;

// The i-th of many keys alike but for a few bits of one word.
key3 numbered_key(std::uint64_t i, std::size_t word)
{
    key3 k = {0x1111111111111111u, 0x2222222222222222u, 0x3333333333333333u};
    k[word] ^= i << (8 * word);
    return k;
}

std::uint64_t value_for(const key3& k)
{
    return k[0] * 3 + k[1] * 5 + k[2] * 7;
}

TEST(bounded_cache, finds_each_key_kept_while_there_is_room)
{
    bounded_cache<std::uint64_t, 3, 9> cache{};
    std::vector<key3> keys;
    for (std::uint64_t i = 1; i <= 150; ++i) keys.push_back(numbered_key(i, i % 3));
    for (const key3& k : keys) {
        ASSERT_EQ(cache.find(k), nullptr);
        cache.keep(k) = value_for(k);
    }
    for (int round = 0; round < 3; ++round) {
        for (const key3& k : keys) {
            const std::uint64_t* found = cache.find(k);
            ASSERT_NE(found, nullptr) << "round " << round;
            EXPECT_EQ(*found, value_for(k));
        }
    }
}

// Keys that differ in one bit of one word each: a key never finds another's value.
TEST(bounded_cache, tells_apart_keys_that_differ_in_one_bit)
{
    bounded_cache<std::uint64_t, 3, 6> cache{};
    std::vector<key3> keys;
    for (std::size_t word = 0; word < 3; ++word) {
        for (unsigned bit = 0; bit < 64; bit += 7) {
            key3 k = {1, 2, 3};
            k[word] ^= std::uint64_t{1} << bit;
            keys.push_back(k);
        }
    }
    for (int round = 0; round < 4; ++round) {
        for (const key3& k : keys) {
            if (const std::uint64_t* found = cache.find(k)) {
                EXPECT_EQ(*found, value_for(k));
            } else {
                cache.keep(k) = value_for(k);
            }
        }
    }
}

// Eight slots are all one key's few slots: the cache holds exactly the eight
// keys used last, kept or found, whatever moved where.
TEST(bounded_cache, holds_the_keys_used_last)
{
    bounded_cache<std::uint64_t, 3, 3> cache{};
    std::deque<key3> used;  // the last used at the front
    std::mt19937_64 random(7);
    for (int step = 0; step < 20000; ++step) {
        key3 k = numbered_key(1 + random() % 14, random() % 3);
        auto was = std::find(used.begin(), used.end(), k);
        const std::uint64_t* found = cache.find(k);
        ASSERT_EQ(found != nullptr, was != used.end()) << "step " << step;
        if (found != nullptr) {
            ASSERT_EQ(*found, value_for(k));
            used.erase(was);
        } else {
            cache.keep(k) = value_for(k);
            if (used.size() == 8) used.pop_back();
        }
        used.push_front(k);
    }
}

// No more keys than a key's few slots (8) can ever all be taken: once kept,
// each must be found ever after, wherever the moves home have put it.
TEST(bounded_cache, keeps_every_key_while_none_has_to_make_room)
{
    for (std::uint64_t first = 1; first < 400; first += 8) {
        bounded_cache<std::uint64_t, 3, 4> cache{};  // 16 slots
        std::vector<bool> kept(8, false);
        std::mt19937_64 random(first);
        for (int step = 0; step < 300; ++step) {
            std::size_t i = random() % 8;
            key3 k = numbered_key(first + i, i % 3);
            const std::uint64_t* found = cache.find(k);
            ASSERT_EQ(found != nullptr, kept[i]) << "key " << first + i << ", step " << step;
            if (found != nullptr) {
                ASSERT_EQ(*found, value_for(k));
            } else {
                cache.keep(k) = value_for(k);
                kept[i] = true;
            }
        }
    }
}

// Far more keys than slots, used in turns and at random: a key found always
// finds its own value.
TEST(bounded_cache, finds_only_right_values_when_overfull)
{
    bounded_cache<std::uint64_t, 3, 6> cache{};
    std::mt19937_64 random(11);
    for (int step = 0; step < 50000; ++step) {
        std::uint64_t i = step % 3 == 0 ? random() % 400 : random() % 40;
        key3 k = numbered_key(1 + i, i % 3);
        if (const std::uint64_t* found = cache.find(k)) {
            ASSERT_EQ(*found, value_for(k)) << "step " << step;
        } else {
            cache.keep(k) = value_for(k);
        }
    }
}

TEST(bounded_cache, forgets_everything_when_cleared)
{
    bounded_cache<std::uint64_t, 3, 6> cache{};
    for (std::uint64_t i = 1; i <= 40; ++i) cache.keep(numbered_key(i, 0)) = i;
    cache.clear();
    for (std::uint64_t i = 1; i <= 40; ++i) EXPECT_EQ(cache.find(numbered_key(i, 0)), nullptr);
    cache.keep(numbered_key(5, 0)) = 55;
    ASSERT_NE(cache.find(numbered_key(5, 0)), nullptr);
    EXPECT_EQ(*cache.find(numbered_key(5, 0)), 55u);
}

}  // namespace
