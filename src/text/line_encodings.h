// Which encoding a text of lines is in, UTF-8 or GB18030, judged line by line
// and fed a piece at a time, so that a file of any size is judged in a pass
// without being kept. UTF-8 when every line is well-formed UTF-8; GB18030 when
// every line is well-formed GB18030 and none is UTF-8 with other characters
// than ASCII; otherwise the text mixes the two, and the first line that breaks
// the encoding that the lines before it set is told. A line that is neither,
// or a zero byte (what UTF-16 without its mark and binary files hold), makes
// it no text of either. Lines end with LF, which is never a byte of another
// character in either encoding.
#pragma once

#include <string_view>

#include "text/text_checkers.h"

class line_encodings {
public:
    enum class verdict {
        utf8,
        gb18030,
        not_utf8_after_utf8,  // a line that is not UTF-8 after one that is, with more than ASCII
        utf8_after_not_utf8,  // a line that is UTF-8 with more than ASCII after one that is not UTF-8
        not_text,             // a line that is neither, or a zero byte
    };

    // The fast way: a piece that cannot break the encoding is judged whole.
    void feed(std::string_view text);
    // The plain statement of the same verdict: each line looked at by itself.
    void feed_lines(std::string_view text);
    // The verdict on the text fed, its last line ended.
    verdict end();
    // Whether the verdict is known before the end (mixed, or no text): then
    // nothing more need be fed.
    bool settled() const { return mixed_ || not_text_; }
    // The line that mixed them, or that is neither (the first is 1).
    unsigned long long breaking_line() const { return line_; }

private:
    enum class kind { ascii, utf8, other };
    void end_line();
    void feed_gb18030(std::string_view text);

    kind set_ = kind::ascii;  // what the first line of more than ASCII was
    bool mixed_ = false;
    bool not_text_ = false;
    bool zero_in_line_ = false;
    verdict mix_ = verdict::utf8;
    unsigned long long line_ = 1;
    utf8_checker line_checker_{true};
    gb18030_checker gb18030_line_;  // the same line judged as GB18030
};
