// Generated texts for the tests that hold a fast way to its plain statement:
// of every length around the sizes the fast ways take at once (words of 8,
// chunks of 16, the converter's short texts of 64), and of bytes of every
// kind: ASCII and controls, UTF-8 well-formed and broken in each way, GB18030
// in its two- and four-byte forms, mapped and not, 0x80, 0xFF, and characters
// cut short, also at the end.
#pragma once

#include <cstdint>
#include <random>
#include <string>

// How many texts each comparison takes in a run.
constexpr int generated_texts = 100000;

// The seed of a run: STUDENT_INFO_TEST_SEED when set, else a fixed one, so
// that a run repeats the last; a failure names it (SCOPED_TRACE(seed_note)).
std::uint64_t test_seed();
std::string seed_note(std::uint64_t seed);

// What a text is mostly made of; now and then a piece of another kind comes
// in, so that a text is well-formed often, and broken in every way too. The
// well-formed kinds have no other piece: long text of them converts whole.
enum class text_kind { utf8, gb18030, plain_gbk, anything, well_formed_utf8, well_formed_gb18030 };

class random_text {
public:
    explicit random_text(std::uint64_t seed) : engine_(seed) {}

    // A text of exactly length bytes: whole pieces, the last one cut.
    std::string text(std::size_t length, text_kind kind);

    // A length for a short text: every one up to 72, those around 8, 16 and
    // 64 the most often.
    std::size_t short_length();

    text_kind any_kind();

    // A number below bound.
    std::size_t below(std::size_t bound);

private:
    void add_piece(std::string& out, text_kind kind);
    void add_ascii(std::string& out);
    void add_utf8(std::string& out);
    void add_broken_utf8(std::string& out);
    void add_gb18030(std::string& out);
    void add_broken_gb18030(std::string& out);
    void add_plain_gbk(std::string& out);
    unsigned char byte_from(unsigned first, unsigned last);

    std::mt19937_64 engine_;
};

// The bytes of text in hex, for a failure's message.
std::string hex_of(const std::string& text);
