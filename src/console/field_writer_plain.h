// The plain form of the field writer (write_fields in output.cpp, a fast path
// of word tricks, a cache and a buffer filled in place): the same rule in the
// most obvious code, which the tests hold the fast one to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class utf8_bridge;

// What write_fields writes for count stored fields and their separators: each
// field's text (its bytes up to the first zero byte, or all of its
// stored_field_size bytes), converted as data is when converter is given (the
// console speaks UTF-8), then its separator as it is.
std::string fields_written_plainly(const char* const* fields, const std::string_view* separators,
                                   std::size_t count, const utf8_bridge* converter);
