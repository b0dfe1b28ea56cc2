// The field writer (write_fields, a fast path) against its plain form
// (fields_written_plainly): the same bytes for the known hard cases and for
// many seeded random rows, on a console that takes GB18030 and on one that
// speaks UTF-8, with fields of every kind of byte, rows that run past the
// output buffer, and more distinct fields than the cache keeps.
//
// The seed is fixed; FIELD_WRITER_SEED=N runs with another. A failure names
// the seed and the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/field_writer_plain.h"
#include "writing_console.h"
#include "text/converter.h"

namespace {

constexpr std::uint64_t default_seed = 20260101;
constexpr std::size_t random_rows = 60000;  // on each of the two consoles

std::uint64_t test_seed()
{
    const char* given = std::getenv("FIELD_WRITER_SEED");
    return given != nullptr ? std::strtoull(given, nullptr, 10) : default_seed;
}

// One listing row: its fields' 20 bytes and their separators.
struct row {
    std::vector<field> fields;
    std::vector<std::string> separators;
};

// Writes each row through write_fields and compares what reached the console
// with what the plain form gives for the same rows; on a difference, the first
// row that differs, shown byte by byte.
void expect_plain_output(memory_console& console, const utf8_bridge* converter, const std::vector<row>& rows,
                         const std::string& what)
{
    std::string expected;
    std::vector<std::size_t> starts;
    for (const row& r : rows) {
        std::vector<const char*> fields;
        for (const field& f : r.fields) fields.push_back(f.bytes);
        std::vector<std::string_view> separators(r.separators.begin(), r.separators.end());
        write_fields(fields.data(), separators.data(), fields.size());
        starts.push_back(expected.size());
        expected += fields_written_plainly(fields.data(), separators.data(), fields.size(), converter);
    }
    std::string got = console.take();
    if (got == expected) return;
    std::size_t differ = 0;
    while (differ < got.size() && differ < expected.size() && got[differ] == expected[differ]) ++differ;
    std::size_t i = 0;
    while (i + 1 < starts.size() && starts[i + 1] <= differ) ++i;
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : expected.size();
    std::ostringstream shown;
    shown << what << ": row " << i << " of " << rows.size() << " differs at byte " << differ - starts[i] << "\n";
    for (std::size_t f = 0; f < rows[i].fields.size(); ++f) {
        std::string bytes(rows[i].fields[f].bytes, stored_field_size);
        shown << "  field " << f << ": " << testing::PrintToString(bytes) << " then "
              << testing::PrintToString(rows[i].separators[f]) << "\n";
    }
    shown << "  plain: " << testing::PrintToString(expected.substr(starts[i], end - starts[i])) << "\n";
    shown << "  fast:  " << testing::PrintToString(got.substr(std::min(starts[i], got.size()), end - starts[i] + 16));
    ADD_FAILURE() << shown.str();
}

// Both consoles, each with its converter for the plain form.
template <typename check>
void on_both_consoles(check run)
{
    utf8_bridge bridge;
    for (bool utf8 : {false, true}) {
        memory_console console(utf8);
        run(console, utf8 ? &bridge : nullptr, utf8 ? "UTF-8 console" : "GB18030 console");
    }
}

std::string times(std::string_view bytes, std::size_t count)
{
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += bytes;
    return all;
}

// Fields where the fast path's tricks could go wrong: at and after the 20th
// byte, a zero byte in each word, characters cut by the end, forms too long
// for the cache, bytes that are not GB18030, fields alike but for one word.
std::vector<field> hard_fields()
{
    const std::string wang = "\xCD\xF5";               // 王
    const std::string plane_two = "\x95\x32\x82\x36";  // U+20000
    std::vector<field> fields;
    const std::string_view with_zeros[] = {
        std::string_view("\0abc", 4),
        std::string_view("x\0\xCD\xF5", 4),
        std::string_view("\xCD\0\xF5", 3),  // a zero inside a pair
        std::string_view("1234567\0" "89", 10),
        std::string_view("12345678\0" "9", 10),
        std::string_view("123456789012345\0" "6789", 20),
        std::string_view("1234567890123456\0" "789", 20),
    };
    for (std::string_view bytes : with_zeros) fields.push_back(field(bytes));
    const std::string texts[] = {
        times("a", 19), times("a", 20), times("a", 19) + "\x81", times("a", 18) + "\x81\x30",
        times("a", 17) + "\x81\x30\x81", times("a", 16) + plane_two, times(wang, 9) + "a", times(wang, 10),
        times(wang, 9) + "\xCD", times(plane_two, 5), "\xFF\x81" "A", "\x81\x30" "x", "ab\x81", "\x80\xFF",
        wang + "\x81", times("\xFF", 20), times("\x80", 20), times(wang, 8) + "\xFF\xFF\xFF\xFF",
        "a" + times(wang, 9) + "\xFF", times(wang, 3) + "\x81\x7F" + times(wang, 3),
        "\x81\x30\x81" + times(wang, 8) + "a",
    };
    for (const std::string& bytes : texts) fields.push_back(field(bytes));
    // UTF-8 forms of 30 to 40 bytes, about the most the cache keeps (35),
    // where the converter takes FE51 to a character beyond the BMP, as glibc's
    // does: four bytes of UTF-8 for two.
    for (std::size_t beyond = 0; beyond <= stored_field_size / 2; ++beyond) {
        fields.push_back(field(times("\xFE\x51", beyond) + times(wang, stored_field_size / 2 - beyond)));
        fields.push_back(field(times(wang, stored_field_size / 2 - beyond) + times("\xFE\x51", beyond)));
    }
    // Alike but for the last byte of one of the three words.
    for (std::size_t at : {7, 15, 19}) {
        for (char last : {'\xB0', '\xB1'}) {
            std::string bytes = times(wang, 10);
            bytes[at] = last;
            fields.push_back(field(bytes));
        }
    }
    return fields;
}

const std::vector<std::string> hard_separators = {"", "\t", "\t\t", "\t\n", ", ", "<end>\n", times("-", 9000)};

TEST(field_writer, writes_what_its_plain_form_says_for_the_hard_cases)
{
    const std::vector<field> fields = hard_fields();
    on_both_consoles([&](memory_console& console, const utf8_bridge* converter, const char* what) {
        std::vector<row> rows;
        for (const field& f : fields) {
            for (const std::string& separator : hard_separators) rows.push_back(row{{f}, {separator}});
        }
        expect_plain_output(console, converter, rows, what);
        // All of them in long rows, over and over: many times past the
        // buffer's end, and found again in the cache.
        rows.clear();
        for (std::size_t r = 0; r < 400; ++r) {
            row all;
            for (std::size_t f = 0; f < fields.size(); ++f) {
                all.fields.push_back(fields[(f + r) % fields.size()]);
                all.separators.push_back(hard_separators[(f + r) % (hard_separators.size() - 1)]);
            }
            rows.push_back(all);
        }
        expect_plain_output(console, converter, rows, what);
    });
}

// Each hard field with each kind of separator put at every place near the
// end of the output buffer (8 KiB), after other bytes that fill it so far.
TEST(field_writer, writes_what_its_plain_form_says_at_the_end_of_the_buffer)
{
    const std::vector<field> fields = hard_fields();
    const std::string_view separators[] = {"\t", "\t\t", "", "<end>\n"};
    on_both_consoles([&](memory_console& console, const utf8_bridge* converter, const char* what) {
        for (std::size_t before = 8192 - 80; before <= 8192; ++before) {
            const std::string filling(before, 'p');
            for (const field& f : fields) {
                for (const std::string_view& separator : separators) {
                    const char* row[] = {f.bytes};
                    write_unconverted(filling);
                    write_fields(row, &separator, 1);
                    ASSERT_EQ(console.take(), filling + fields_written_plainly(row, &separator, 1, converter))
                        << what << ": " << testing::PrintToString(std::string(f.bytes, stored_field_size))
                        << " then " << testing::PrintToString(std::string(separator)) << " after " << before
                        << " bytes";
                }
            }
        }
    });
}

class random_source {
public:
    explicit random_source(std::uint64_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    bool one_in(std::size_t n) { return below(n) == 0; }
    char from(unsigned low, unsigned high) { return static_cast<char>(low + below(high - low + 1)); }

private:
    std::mt19937_64 engine_;
};

// Pieces of a field: ASCII only; ASCII and GBK; any; mostly GBK with bytes
// that are not GB18030, whose forms come near what the cache keeps.
enum class field_kind { ascii, gbk, any, not_gb18030 };

// A character's bytes, or bytes that are not one, as a field of that kind holds them.
std::string random_piece(random_source& r, field_kind kind)
{
    std::size_t choice = 0;
    switch (kind) {
    case field_kind::ascii: break;
    case field_kind::gbk: choice = r.below(4); break;
    case field_kind::any: choice = r.below(8); break;
    case field_kind::not_gb18030: choice = r.one_in(4) ? 5 : 2; break;
    }
    switch (choice) {
    case 0:
    case 1: return std::string(1, r.from(0x01, 0x7F));  // ASCII, controls and digits too
    case 2:
    case 3: return {r.from(0x81, 0xFE), r.one_in(3) ? r.from(0x40, 0x7E) : r.from(0x80, 0xFE)};  // GBK
    case 4: return {r.from(0x81, 0xFE), r.from(0x30, 0x39), r.from(0x81, 0xFE), r.from(0x30, 0x39)};
    case 5: return std::string(1, r.one_in(2) ? '\x80' : '\xFF');  // never a character's first byte
    case 6: return {r.from(0x81, 0xFE), r.one_in(2) ? r.from(0x01, 0x3F) : '\xFF'};  // a lead, a wrong trail
    default: return {r.from(0x81, 0xFE), r.from(0x30, 0x39), r.from(0x01, 0x80)};  // four bytes broken off
    }
}

// 20 bytes of pieces (for one field in four after some ASCII), the last one
// maybe cut by the end; but for one field in four, a zero byte somewhere, and
// after it zeros or more of the pieces.
field random_field(random_source& r)
{
    auto kind = static_cast<field_kind>(r.below(4));
    std::string bytes;
    if (r.one_in(4)) bytes = std::string(r.below(stored_field_size), 'a');
    while (bytes.size() < stored_field_size) bytes += random_piece(r, kind);
    field f;
    bytes.copy(f.bytes, stored_field_size);
    if (!r.one_in(4)) {
        std::size_t end = r.below(stored_field_size);
        f.bytes[end] = '\0';
        if (r.one_in(2)) std::memset(f.bytes + end, 0, stored_field_size - end);
    }
    return f;
}

// ASCII, as separators are: mostly one or two bytes, sometimes none, longer,
// or longer than the output buffer.
std::string random_separator(random_source& r)
{
    std::size_t length = r.one_in(40) ? 0 : r.one_in(2000) ? 9000 : r.one_in(5) ? 3 + r.below(12) : 1 + r.below(2);
    std::string separator;
    for (std::size_t i = 0; i < length; ++i) separator += r.one_in(3) ? '\t' : r.one_in(8) ? '\n' : r.from(0x20, 0x7E);
    return separator;
}

// Another field's bytes with one byte changed: fields alike but in one word
// of the cache's key (as addresses in one street are).
field alike(field f, random_source& r)
{
    f.bytes[r.below(stored_field_size)] = r.from(0x81, 0xFE);
    return f;
}

// Up to 8 fields, most drawn from the pool, which holds far more than the
// cache (a listing shows the same fields again), some new, which then take
// a place in it.
row random_row(random_source& r, std::vector<field>& pool)
{
    row made;
    for (std::size_t count = r.below(9); count > 0; --count) {
        field& drawn = pool[r.below(pool.size())];
        if (r.one_in(8)) {
            drawn = alike(pool[r.below(pool.size())], r);
        } else if (r.one_in(4)) {
            drawn = random_field(r);
        }
        made.fields.push_back(drawn);
        made.separators.push_back(random_separator(r));
    }
    return made;
}

TEST(field_writer, writes_what_its_plain_form_says_for_random_rows)
{
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (FIELD_WRITER_SEED=" + std::to_string(seed) + " repeats it)");
    random_source r(seed);
    on_both_consoles([&](memory_console& console, const utf8_bridge* converter, const char* what) {
        std::vector<field> pool;
        for (int i = 0; i < 3000; ++i) pool.push_back(random_field(r));
        for (std::size_t done = 0; done < random_rows && !testing::Test::HasFailure();) {
            // Rows between flushes: from one to a few buffers full.
            std::vector<row> rows(1 + r.below(400));
            for (row& made : rows) made = random_row(r, pool);
            expect_plain_output(console, converter, rows, std::string(what) + ", from row " + std::to_string(done));
            done += rows.size();
        }
    });
}

}  // namespace
