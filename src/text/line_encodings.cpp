#include "text/line_encodings.h"

void line_encodings::feed(std::string_view text)
{
    while (!text.empty() && !mixed_) {
        std::size_t line_end = text.find('\n');
        std::string_view line = text.substr(0, line_end);
        bool broken = !line_checker_.valid() && !line_checker_.in_character();
        if (!broken) line_checker_.feed_all(line);
        if (line_end == std::string_view::npos) return;
        end_line();
        text.remove_prefix(line_end + 1);
    }
}

line_encodings::verdict line_encodings::end()
{
    if (!mixed_) end_line();
    if (mixed_) return mix_;
    return set_ == kind::other ? verdict::gb18030 : verdict::utf8;
}

void line_encodings::end_line()
{
    kind line = !line_checker_.valid()       ? kind::other
                : line_checker_.ascii_only() ? kind::ascii
                                             : kind::utf8;
    line_checker_ = utf8_checker(true);
    if (set_ == kind::ascii) set_ = line;
    if (line != kind::ascii && line != set_) {
        mixed_ = true;
        mix_ = set_ == kind::utf8 ? verdict::not_utf8_after_utf8 : verdict::utf8_after_not_utf8;
        return;
    }
    ++line_;
}
