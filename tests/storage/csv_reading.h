// What the CSV checker's tests share: the program's texts in GB18030, and a
// text read into a checker as --import reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/csv_row_checker.h"
#include "storage/csv_rows.h"
#include "text/converter.h"

// A text of the program's, as the checker writes it: the tests' literals are UTF-8.
inline std::string gbk(const std::string& utf8)
{
    utf8_bridge converter;
    std::string text;
    EXPECT_TRUE(converter.to_gb18030(utf8, text));
    return text;
}

// The whole text read into checker, in pieces of piece bytes (0: byte by
// byte), then its end, where a row left open is told.
inline void read_csv_text(csv_row_checker& checker, const std::string& text, std::size_t piece)
{
    csv_rows reader(checker);
    if (piece == 0) {
        for (char byte : text) reader.take_byte(byte);
    } else {
        for (std::size_t at = 0; at < text.size(); at += piece) reader.take_text(std::string_view(text).substr(at, piece));
    }
    if (!reader.end()) checker.take_unclosed_row(reader.row_line());
}
