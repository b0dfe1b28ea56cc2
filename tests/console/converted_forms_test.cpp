// The converted forms kept for a UTF-8 console: typed UTF-8 text converted to
// GB18030, and the program's texts converted to UTF-8. Whatever the cache
// keeps, forgets or refuses, each text gets the converter's own answer.
// (Stored fields: see field_writer_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/converted_forms.h"
#include "text/converter.h"

namespace {

std::string utf8_of(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string repeated(char32_t c, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += utf8_of(c);
    return out;
}

// Far more texts than the cache keeps, of every kind it treats apart: short
// Chinese, ASCII among it, four-byte characters, 28 bytes exactly (the longest
// kept), longer, and text whose GB18030 form is too long to keep.
std::vector<std::string> typed_texts()
{
    std::vector<std::string> texts;
    for (char32_t i = 0; i < 700; ++i) {
        texts.push_back(utf8_of(0x4E00 + i) + utf8_of(0x5000 + i % 37));
        if (i % 7 == 0) texts.push_back("a" + utf8_of(0x4E00 + i) + "1");
        if (i % 11 == 0) texts.push_back(utf8_of(0x20000 + i));
    }
    texts.push_back(repeated(0x738B, 9) + "a");  // 28 bytes
    texts.push_back(repeated(0x738B, 10));       // 30 bytes
    texts.push_back(repeated(0x0100, 14));       // 28 bytes of UTF-8, 56 of GB18030
    texts.push_back(repeated(0x20000, 7));       // 28 and 28
    return texts;
}

TEST(converted_typed, every_text_gets_the_converters_answer_however_often_it_is_typed)
{
    utf8_bridge bridge;
    converted_typed cache{};  // value-initialized: its slots start zeroed
    const std::vector<std::string> texts = typed_texts();
    // In order, in order again (the cache full of the last ones), backwards,
    // and each text twice in a row.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < texts.size(); ++i) order.push_back(i);
    for (std::size_t i = 0; i < texts.size(); ++i) order.push_back(i);
    for (std::size_t i = texts.size(); i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i < texts.size(); i += 3) order.insert(order.end(), {i, i});
    for (std::size_t i : order) {
        std::string expected;
        ASSERT_TRUE(bridge.to_gb18030(texts[i], expected));
        std::string_view form;
        ASSERT_TRUE(cache.to_gb18030(texts[i], bridge, form)) << texts[i];
        EXPECT_EQ(std::string(form), expected) << texts[i];
    }
}

TEST(converted_typed, a_refused_text_is_refused_each_time_and_leaves_the_rest_alone)
{
    utf8_bridge bridge;
    converted_typed cache{};  // value-initialized: its slots start zeroed
    std::string_view form;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(cache.to_gb18030("\xE5\xBC", bridge, form));
        ASSERT_TRUE(cache.to_gb18030("张三", bridge, form));
        EXPECT_EQ(std::string(form), "\xD5\xC5\xC8\xFD");
    }
}

TEST(converted_typed, forgets_everything_when_cleared)
{
    utf8_bridge bridge;
    converted_typed cache{};  // value-initialized: its slots start zeroed
    std::string_view form;
    ASSERT_TRUE(cache.to_gb18030("王五", bridge, form));
    cache.clear();
    ASSERT_TRUE(cache.to_gb18030("李四", bridge, form));
    EXPECT_EQ(std::string(form), "\xC0\xEE\xCB\xC4");
    ASSERT_TRUE(cache.to_gb18030("王五", bridge, form));
    EXPECT_EQ(std::string(form), "\xCD\xF5\xCE\xE5");
}

// More texts than the cache keeps, each at an address of its own, in turns:
// each gets its own form, whatever was replaced.
TEST(converted_texts, every_text_gets_the_converters_answer_wherever_it_lies)
{
    utf8_bridge bridge;
    converted_texts cache{};  // value-initialized: its slots start zeroed
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) texts.push_back("\xD1\xA7\xBA\xC5 " + std::to_string(i));  // 学号 and a number
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < texts.size(); i += 1 + static_cast<std::size_t>(round)) {
            std::string expected;
            bridge.to_utf8(texts[i], expected);
            ASSERT_EQ(cache.utf8_form(texts[i].c_str(), bridge), expected) << "text " << i << ", round " << round;
        }
    }
}

}  // namespace
