// 64-bit digests of records and of their numbers, for --import to know a row
// it has already: a record of the data file or an earlier row of the CSV.
// Only the digests are kept, in one compact table each, so that a list of a
// million records costs a few MiB; two records that differ sharing a digest
// is a chance of about one in 2^64 per pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A set of digests by open addressing: a flat table, three eighths to three
// quarters full.
class digest_set {
public:
    // Adds it; false when it was there.
    bool insert(std::uint64_t digest);

private:
    std::size_t place_of(std::uint64_t digest) const;
    void grow();

    std::vector<std::uint64_t> table_;  // 0 for a free place
    std::size_t used_ = 0;
};

// The digest of bytes, mixed a word at a time; never 0.
std::uint64_t digest_of(std::string_view bytes);

// What --import knows: the records of the data file and their numbers, in
// sorted arrays of digests, each as long as the file has records, and the
// rows taken so far, in a set.
class known_records {
public:
    // A record of the data file (160 bytes), with the bytes after each
    // terminator cleared as a row's record has them; then, after the last,
    // file_read().
    void add_file_record(const char* record);
    void file_read();

    // Whether a row's record (160 bytes) is new: neither in the data file nor
    // taken before; a new one is taken.
    bool take_if_new(std::string_view record);
    // Whether the data file has a record with the number (a 20-byte field).
    bool file_has_number(std::string_view number) const;

private:
    std::vector<std::uint64_t> file_records_;
    std::vector<std::uint64_t> file_numbers_;
    digest_set rows_;
};
