// The conversion between the program's GB18030 text and a UTF-8 console, an
// interface of the platforms: platform/posix/converter_iconv.cpp and
// platform/win32/converter_win32.cpp implement it.
#pragma once

#include <string>
#include <string_view>

class utf8_bridge;

namespace plain {

// What utf8_bridge::to_gb18030 does, plainly: the whole text checked, then
// converted from UTF-8, where the bridge may take a shorter way.
bool to_gb18030(const utf8_bridge& bridge, std::string_view utf8, std::string& out);

}  // namespace plain

class utf8_bridge {
public:
    utf8_bridge();
    ~utf8_bridge();
    utf8_bridge(const utf8_bridge&) = delete;
    utf8_bridge& operator=(const utf8_bridge&) = delete;

    // False when the platform cannot convert at all.
    bool usable() const;

    // Appends the UTF-8 form of GB18030 text; a byte that is not GB18030 becomes '?'.
    void to_utf8(std::string_view gb18030, std::string& out) const;

    // Appends the GB18030 form of UTF-8 text; false (out unspecified) when the text
    // is not well-formed UTF-8.
    bool to_gb18030(std::string_view utf8, std::string& out) const;

private:
    friend bool plain::to_gb18030(const utf8_bridge& bridge, std::string_view utf8, std::string& out);

    void* to_utf8_;
    void* to_gb18030_;
    void* wide_to_gb18030_;  // from wchar_t: unused where the platform converts otherwise
};
