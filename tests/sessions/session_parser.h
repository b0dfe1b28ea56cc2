// Reads the scripted sessions of this folder (format: README.md beside this)
// into what the runner needs as bytes: what to type, what to expect, which files
// to lay beside the program and to find after it.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scripted {

enum class file_kind { none, bytes, directory, link_to_directory, fifo };

struct data_file {
    file_kind kind = file_kind::none;
    std::string bytes;
    bool names_data_file = false;  // a journal: the data file's device and inode follow the bytes
};

struct session {
    std::string name;
    std::string where;  // file:line, for failure messages
    std::string locale = "C";  // LC_ALL for the program
    bool utf8 = false;         // the locale's codeset is UTF-8: texts are not converted
    std::string input;
    std::string output;
    std::string errors;  // standard error; \x01 stands for any text within a line
    std::vector<std::string> arguments;  // as written: UTF-8 text with escapes
    std::string data_file_name = "1.txt";  // likewise
    int exit_status = 0;
    data_file before;
    bool after_given = false;
    data_file after;
    // Other files beside the data file, by name: laid before the run, and
    // looked at after it when an after block names them.
    std::map<std::string, data_file> others_before, others_after;
    long file_size_limit = 0;
    std::string output_to;  // a file that standard output goes to instead of the test
    long filesystem_size = 0;  // run in a tmpfs of this many bytes
    std::string posix_only;    // why the session needs what only POSIX systems have
};

// One session file read: its sessions and, when it has mistakes, one
// "file:line: what is wrong" for each (its sessions are then not to be run).
struct session_file {
    std::string name;  // the file name without .txt
    std::vector<session> sessions;
    std::vector<std::string> errors;
};

struct session_text {
    std::string file_name;
    std::string text;
};

// A mistake in a session text, "file:line: what is wrong".
class script_error : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads session texts. The one named macros.txt holds the macros every text
// may use; another text's macros are its own.
std::vector<session_file> parse_session_texts(const std::vector<session_text>& texts);

// Reads every .txt file of dir, in the order of their names.
std::vector<session_file> load_session_files(const std::filesystem::path& dir);

// Text between two iconv encodings; a byte that does not convert becomes U+FFFD.
std::string convert(const std::string& text, const char* to, const char* from);

// Turns escaped text (\t \r \n \e \\ \xHH) into bytes; the text around the
// escapes is UTF-8, converted to GB18030 unless utf8. Throws script_error,
// naming where, on a bad escape (never for texts the parser has accepted).
std::string encode(const std::string& text, bool utf8, const std::string& where);

}  // namespace scripted
