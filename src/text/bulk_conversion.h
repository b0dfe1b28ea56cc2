// Text of any length converted between GB18030 and UTF-8 in one converter
// call. ASCII is the same in both encodings, and the converter spends about as
// much on an ASCII byte as on any other, so only the runs of other characters
// go through it: gathered into one piece, each ended by a line end (which no
// run holds), converted at once and put back in their places. A run ends
// where the converter ends a character whatever it reads before, so that the
// result is the whole text's conversion (plain::, below), byte for byte, also
// for bytes that are not text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class utf8_bridge;

// Pieces of text, none with a line end in it, converted in one converter
// call: each is ended by a line end, which the conversion keeps as it is and
// which then tells where the piece's converted form ends. The room of one
// conversion is kept for the next.
class converted_pieces {
public:
    void clear() { gathered_.clear(); }
    void add(std::string_view piece)
    {
        gathered_ += piece;
        gathered_ += '\n';
    }
    void to_utf8(const utf8_bridge& converter);
    // false when the pieces are not well-formed UTF-8.
    bool to_gb18030(const utf8_bridge& converter);

    // The converted pieces, one a call, in the order they were added.
    std::string_view next();
    // Where they all lie.
    const std::string& converted() const { return converted_; }

private:
    std::string gathered_;
    std::string converted_;
    std::size_t next_ = 0;
};

// Where a run of other characters than ASCII lies in a text.
struct text_run {
    std::size_t start;
    std::size_t end;
};

class bulk_to_gb18030 {
public:
    // Appends the GB18030 form of utf8; false when it is not well-formed UTF-8.
    bool convert(const utf8_bridge& converter, std::string_view utf8, std::string& out);

private:
    bool convert_part(const utf8_bridge& converter, std::string_view utf8, std::string& out);

    std::vector<text_run> runs_;
    converted_pieces pieces_;
};

class bulk_to_utf8 {
public:
    // Appends the UTF-8 form of gb18030; a byte that is not GB18030 becomes '?'.
    void convert(const utf8_bridge& converter, std::string_view gb18030, std::string& out);

private:
    std::vector<text_run> runs_;
    converted_pieces pieces_;
};

namespace plain {

// What bulk_to_utf8 and bulk_to_gb18030 do, plainly: the whole text handed
// to the converter in one call.
void bulk_to_utf8(const utf8_bridge& converter, std::string_view gb18030, std::string& out);
bool bulk_to_gb18030(const utf8_bridge& converter, std::string_view utf8, std::string& out);

}  // namespace plain
