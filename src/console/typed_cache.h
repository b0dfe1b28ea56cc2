// What is typed on a UTF-8 console, in the program's GB18030: each text
// converted once and found again by its bytes, as the same answers come again
// and again (a sex, a name typed to find or change a record). Only text that
// may fit a field is kept. Bounded: in a full set of slots, the text used
// longest ago makes room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class utf8_bridge;

class converted_typed {
public:
    // The GB18030 form of well-formed UTF-8 text, into form, which stays valid
    // until the next call; false when the converter refuses the text.
    bool to_gb18030(std::string_view utf8, const utf8_bridge& converter, std::string_view& form);
    void clear();

private:
    // A character's GB18030 form is at least two thirds as long as its UTF-8
    // form, so text that fits a field has at most 28 bytes of UTF-8.
    static constexpr std::size_t key_bytes = 28;
    static constexpr std::size_t form_bytes = 32;
    struct slot {
        std::uint32_t last_use;
        std::uint8_t key_size;  // 0: free, as typed text that is converted is never empty
        std::uint8_t form_size;
        char key[key_bytes];
        char form[form_bytes];
    };
    slot* set_of(std::string_view utf8);
    // The slot that holds utf8, or nullptr; oldest: the one of its set used longest ago.
    slot* find(std::string_view utf8, slot*& oldest);
    void keep(slot& into, std::string_view utf8, std::string_view form);

    static constexpr std::size_t ways_ = 4;
    static constexpr std::size_t sets_ = 64;
    slot slots_[ways_ * sets_] = {};
    std::uint32_t uses_ = 0;
    std::string converting_;  // kept, so that a conversion allocates nothing
};
