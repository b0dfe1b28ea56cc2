// The program's own texts in the form a UTF-8 console takes, each converted
// once, found again by where it lies: they are its literals, which stay where
// they are, unchanged, while it runs. Comparing the text itself at every use
// would read the whole menu box each time it is shown.
#pragma once

#include <cstddef>
#include <string>

class utf8_bridge;

class converted_texts {
public:
    // The UTF-8 form of text, a string ending in its zero byte.
    const std::string& utf8_form(const char* text, const utf8_bridge& converter);
    void clear();

private:
    struct entry {
        const char* where = nullptr;
        std::string utf8;
    };
    entry& slot_for(const char* text);

    static constexpr std::size_t size_ = 128;  // the program has some 80 texts
    static constexpr std::size_t probes_ = 8;
    entry entries_[size_];
    bool used_ = false;
};
