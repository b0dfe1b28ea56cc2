#include "storage/record_digests.h"

#include <algorithm>
#include <cstring>

#include "records/student.h"
#include "storage/stored_field.h"

namespace {

constexpr std::size_t first_size = 1024;  // a power of two, as every size is

constexpr std::uint64_t odd = 0x9E3779B97F4A7C15ull;

// The last step, which spreads every bit of the words over the digest.
std::uint64_t mixed(std::uint64_t value)
{
    value ^= value >> 32;
    value *= 0xD6E8FEB86659FD93ull;
    value ^= value >> 32;
    value *= 0xD6E8FEB86659FD93ull;
    return value ^ (value >> 32);
}

std::uint64_t word_at(const char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Two words multiplied into one, their full product folded: each bit of
// either spreads over the result.
__extension__ typedef unsigned __int128 double_word;  // GCC's, on the 64-bit targets built for

std::uint64_t folded_product(std::uint64_t a, std::uint64_t b)
{
    double_word product = static_cast<double_word>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

// Sixteen bytes at a time, each pair of words with the digest so far and
// constants mixed in, then the bytes left.
std::uint64_t digest_of(std::string_view bytes)
{
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t digest = odd ^ left;
    for (; left >= 16; at += 16, left -= 16) {
        digest = folded_product(word_at(at) ^ odd ^ digest, word_at(at + 8) ^ 0xD6E8FEB86659FD93ull);
    }
    std::uint64_t last[2] = {0, 0};
    for (std::size_t i = 0; i < left; ++i) last[i / 8] |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * (i % 8));
    digest = mixed(folded_product(last[0] ^ odd ^ digest, last[1] ^ 0xA0761D6478BD642Full ^ left));
    return digest == 0 ? 1 : digest;
}
bool digest_set::insert(std::uint64_t digest)
{
    if ((used_ + 1) * 4 > table_.size() * 3) grow();
    std::uint64_t& place = table_[place_of(digest)];
    if (place == digest) return false;
    place = digest;
    ++used_;
    return true;
}

// The digest's place, or the free one where it would go.
std::size_t digest_set::place_of(std::uint64_t digest) const
{
    std::size_t mask = table_.size() - 1;
    std::size_t at = static_cast<std::size_t>(digest) & mask;
    while (table_[at] != 0 && table_[at] != digest) at = (at + 1) & mask;
    return at;
}

void digest_set::grow()
{
    std::vector<std::uint64_t> old;
    old.swap(table_);
    table_.assign(old.empty() ? first_size : old.size() * 2, 0);
    for (std::uint64_t digest : old) {
        if (digest != 0) table_[place_of(digest)] = digest;
    }
}

void known_records::add_file_record(const char* record)
{
    char cleared[sizeof(student)];
    std::memcpy(cleared, record, sizeof cleared);
    clear_padding(cleared);
    file_records_.push_back(digest_of(std::string_view(cleared, sizeof cleared)));
    file_numbers_.push_back(digest_of(std::string_view(cleared, field_size)));
}

void known_records::file_read()
{
    std::sort(file_records_.begin(), file_records_.end());
    std::sort(file_numbers_.begin(), file_numbers_.end());
}

bool known_records::take_if_new(std::string_view record)
{
    std::uint64_t digest = digest_of(record);
    if (!file_records_.empty() && std::binary_search(file_records_.begin(), file_records_.end(), digest)) return false;
    return rows_.insert(digest);
}

bool known_records::file_has_number(std::string_view number) const
{
    return !file_numbers_.empty() && std::binary_search(file_numbers_.begin(), file_numbers_.end(), digest_of(number));
}
