// An in-memory console for the tests of the console's reading and writing.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "records/typed_field.h"

namespace console_test {

// Input handed out in chunks of a given size (1 behaves like a slow typist),
// recording what had been written each time a read had to wait. It connects
// itself to the console when made.
class memory_console : public console_input, public console_output {
public:
    explicit memory_console(std::string input, std::size_t chunk = 4096, bool utf8 = false)
        : input_(std::move(input)), chunk_(chunk), utf8_(utf8)
    {
        console_use(*this, *this);
    }

    bool speaks_utf8() const override { return utf8_; }
    bool is_terminal() const override { return terminal; }
    void wait_for_key() override { ++keys_waited_for; }

    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        seen_at_reads.push_back(written);
        std::size_t size = std::min({capacity, chunk_, input_.size() - next_});
        std::memcpy(buffer, input_.data() + next_, size);
        next_ += size;
        return size;
    }

    void write_all(const char* bytes, std::size_t size) override { written.append(bytes, size); }

    std::string written;
    std::vector<std::string> seen_at_reads;
    bool terminal = false;
    int keys_waited_for = 0;

private:
    std::string input_;
    std::size_t next_ = 0;
    std::size_t chunk_;
    bool utf8_;
};

// One token, read as a record's field is: at most 19 bytes.
inline std::string read_one_token(const char* prompt = "p")
{
    char field[field_size];
    prompt_field(prompt, field);
    return field;
}

}  // namespace console_test
