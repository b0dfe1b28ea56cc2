// Whole-file reading and replacing, for the command-line options. Paths are in
// the platform's form: bytes as given on POSIX, UTF-8 on Windows. A reason is
// the system's text, in the program's encoding.
#pragma once

#include <string>
#include <string_view>

// Reads all of the file at path; false, with the reason, when it cannot (a
// folder cannot be read as a file).
bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason);

// Whether both paths name one existing file (through links, other spellings).
bool same_file(const std::string& one, const std::string& other);

// Creates or replaces the file at path with bytes, all or nothing: they go to a
// new file beside it, which is then renamed over it.
bool replace_file(const std::string& path, std::string_view bytes, std::string& reason);
