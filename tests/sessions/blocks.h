// The lines of a session's blocks turned into bytes: the text typed and
// written (in:, out:, err:) and the files of the file blocks.
#pragma once

#include <string>
#include <vector>

#include "macro_expansion.h"
#include "session_parser.h"

namespace scripted {

struct numbered_line {
    std::string text;
    std::string where;
};

// The bytes of lines: each line followed by a line end, unless {noeol} ends it.
std::string encode_lines(const std::vector<numbered_line>& lines, bool utf8, const macro_scope& macros);

// The file a file block describes.
data_file parse_file_block(const std::vector<numbered_line>& lines, const macro_scope& macros);

}  // namespace scripted
