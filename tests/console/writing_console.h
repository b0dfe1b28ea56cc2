// A console for the tests of writing: it keeps what it is given and has no
// input; it speaks UTF-8 or takes the program's encoding.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"

class memory_console : public console_input, public console_output {
public:
    explicit memory_console(bool utf8) : utf8_(utf8) { console_use(*this, *this); }
    ~memory_console() override { flush_output(); }

    bool speaks_utf8() const override { return utf8_; }
    std::size_t read_some(char*, std::size_t) override { return 0; }
    void write_all(const char* bytes, std::size_t size) override { written.append(bytes, size); }

    // What was written since the last call.
    std::string take()
    {
        flush_output();
        std::string all;
        all.swap(written);
        return all;
    }

    std::string written;

private:
    bool utf8_;
};

// A field as records hold it: the text, then zero bytes.
struct field {
    explicit field(std::string_view text = {}) { set(text); }
    void set(std::string_view text)
    {
        std::memset(bytes, 0, sizeof bytes);
        text.copy(bytes, sizeof bytes);
    }
    char bytes[stored_field_size];
};
