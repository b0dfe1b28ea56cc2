// Reads session files into sessions. A mistake is collected with its file and
// line, and reading goes on, so that one broken file fails alone and shows all
// its mistakes at once. The parts: file_reader (a file's lines), directives
// (its "key: value" lines), blocks (a block's lines into bytes),
// macro_expansion, and escapes (escaped text into bytes).
#include "session_parser.h"

#include <algorithm>
#include <fstream>

#include "file_reader.h"
#include "macro_expansion.h"

namespace fs = std::filesystem;

namespace scripted {

namespace {

bool is_shared(const session_text& text)
{
    return text.file_name == "macros.txt";
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<session_file> parse_session_texts(const std::vector<session_text>& texts)
{
    macro_scope shared;
    std::vector<session_file> files;
    // The shared macros first, so that every text may use them.
    for (const session_text& text : texts) {
        if (is_shared(text)) files.push_back(read_session_file(text.file_name, text.text, shared));
    }
    for (const session_text& text : texts) {
        if (is_shared(text)) continue;
        macro_scope own(&shared);
        files.push_back(read_session_file(text.file_name, text.text, own));
    }
    return files;
}

std::vector<session_file> load_session_files(const fs::path& dir)
{
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<session_text> texts;
    for (const fs::path& path : paths) texts.push_back({path.filename().string(), read_text(path)});
    return parse_session_texts(texts);
}

}  // namespace scripted
