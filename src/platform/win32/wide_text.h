// UTF-16, the form in which Windows names files and talks to its console,
// beside UTF-8 and the program's GB18030. Only the Windows platform files
// use these.
#pragma once

#include <string>
#include <string_view>

// The code page of the program's text: GB18030 (54936), or GBK (936) where
// the system lacks it.
unsigned gb18030_code_page();

std::wstring utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::wstring_view utf16);
std::string utf16_to_gb18030(std::wstring_view utf16);
