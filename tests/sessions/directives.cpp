/*
 * Applies one "key: value" line to a session. set_value finds the key by its prefix in a table and
 * hands the rest of the line to the setter beside it. The setters share one signature so that the
 * table can hold them as plain function pointers, even those that have no use for where.
 */
#include "directives.h"

#include <cctype>
#include <sstream>
#include <utility>

#include "script_text.h"

namespace scripted {

namespace {

void set_locale(session& script, const std::string& value, const std::string&)
{
    script.locale = value;
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Either spelling in any case counts, as in "zh_CN.UTF-8" or "en_US.utf8". The flag decides
    // how the session's text blocks are encoded, so it must be set before they are.
    script.utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void set_arguments(session& script, const std::string& value, const std::string& where)
{
    // Words split at white space alone and quotes do not group: "a b" in quotes gives two
    // arguments. A second args: line adds to the first. Words are kept in escaped form until the
    // command line is built.
    std::istringstream words(value);
    for (std::string word; words >> word;) {
        check_escapes(word, where);
        script.arguments.push_back(word);
    }
}

void set_data_file(session& script, const std::string& value, const std::string& where)
{
    // Checked now so that the mistake is reported with this line; the name is stored still
    // escaped.
    check_escapes(value, where);
    script.data_file_name = value;
}

void set_output_to(session& script, const std::string& value, const std::string&)
{
    script.output_to = value;
}

void set_posix_only(session& script, const std::string& value, const std::string& where)
{
    if (value.empty()) bad_script(where, "posix only: says why");
    script.posix_only = value;
}

void set_exit(session& script, const std::string& value, const std::string& where)
{
    script.exit_status = parse_count<int>(value, "exit:", where);
}

void set_file_size_limit(session& script, const std::string& value, const std::string& where)
{
    // A limit of 0 sets none, since the child only applies values above 0.
    script.file_size_limit = parse_count<long>(value, "file size limit:", where);
}

void set_filesystem_size(session& script, const std::string& value, const std::string& where)
{
    script.filesystem_size = parse_count<long>(value, "filesystem size:", where);
}

}  // namespace

void set_value(session& script, const std::string& line, const std::string& where)
{
    using setter = void (*)(session&, const std::string& value, const std::string& where);
    // The space belongs to each key, so "exit:1" is an unknown line. No key is the start of
    // another, so their order does not matter.
    static const std::pair<std::string, setter> keys[] = {
        {"locale: ", set_locale},
        {"args: ", set_arguments},
        {"data file: ", set_data_file},
        {"output to: ", set_output_to},
        {"exit: ", set_exit},
        {"file size limit: ", set_file_size_limit},
        {"filesystem size: ", set_filesystem_size},
        {"posix only: ", set_posix_only},
    };
    for (const auto& [key, set] : keys) {
        if (starts_with(line, key)) return set(script, line.substr(key.size()), where);
    }
    bad_script(where, "unknown line: " + line);
}

}  // namespace scripted
