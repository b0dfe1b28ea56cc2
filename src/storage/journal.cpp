#include "storage/journal.h"

namespace {

constexpr std::string_view journal_mark = "student-info journal\n";

}  // namespace

std::string journal_path(const std::string& data_path)
{
    return data_path + "-journal";
}

std::string journal_text(unsigned long long length)
{
    return std::string(journal_mark) + std::to_string(length) + "\n";
}

bool parse_journal(std::string_view text, unsigned long long& length)
{
    if (text.substr(0, journal_mark.size()) != journal_mark) return false;
    std::string_view number = text.substr(journal_mark.size());
    if (number.size() < 2 || number.size() > 21 || number.back() != '\n') return false;
    number.remove_suffix(1);
    unsigned long long value = 0;
    for (char digit : number) {
        if (digit < '0' || digit > '9') return false;
        unsigned long long next = value * 10 + static_cast<unsigned>(digit - '0');
        if (next / 10 != value) return false;  // more than the type holds
        value = next;
    }
    length = value;
    return true;
}
