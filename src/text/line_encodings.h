// Which encoding a text of lines is in, UTF-8 or GB18030, judged line by line
// and fed a piece at a time, so that a file of any size is judged in a pass
// without being kept. UTF-8 when every line is well-formed UTF-8; GB18030 when
// no line is UTF-8 with other characters than ASCII; otherwise the text mixes
// the two, and the first line that breaks the encoding that the lines before
// it set is told. Lines end with LF, which is never a byte of another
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
    };

    // The fast way: a piece that cannot break the encoding is judged whole.
    void feed(std::string_view text);
    // The plain statement of the same verdict: each line looked at by itself.
    void feed_lines(std::string_view text);
    // The verdict on the text fed, its last line ended.
    verdict end();
    // Whether the text was found to mix them: then nothing more need be fed.
    bool mixed() const { return mixed_; }
    // The line that mixed them (the first is 1).
    unsigned long long breaking_line() const { return line_; }

private:
    enum class kind { ascii, utf8, other };
    void end_line();

    kind set_ = kind::ascii;  // what the first line of more than ASCII was
    bool mixed_ = false;
    verdict mix_ = verdict::utf8;
    unsigned long long line_ = 1;
    utf8_checker line_checker_{true};
};
