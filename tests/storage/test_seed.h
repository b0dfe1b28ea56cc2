// The seed of a randomized test: fixed, so that a failure comes again run
// after run; STUDENT_INFO_TEST_SEED=N in the environment tries another.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

inline std::uint32_t test_seed(std::uint32_t fixed)
{
    const char* asked = std::getenv("STUDENT_INFO_TEST_SEED");
    if (asked == nullptr || *asked == '\0') return fixed;
    return static_cast<std::uint32_t>(std::strtoul(asked, nullptr, 10));
}

// A text's bytes in hex, for a failure's message.
inline std::string hex_bytes(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        auto octet = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += digits[octet >> 4];
        out += digits[octet & 15];
    }
    return out;
}
