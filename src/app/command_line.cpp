// The command line: actions and their files, read into a request.
#include "app/command_line.h"

#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace {

// Turns the arguments into one request: an action, the files it works on and, for a CSV export, an
// output file. The words are first sorted into options and operands; only then are the operands
// given their places, because the action that decides them may come after its file. A lone word
// that is no option skips both steps and is opened for editing. The first misfit is reported and
// ends the parsing with false, when the request may already be partly filled.
constexpr const char* see_help = ",用法见 student-info --help";

struct option_name {
    const char* name;
    action what;
};

constexpr option_name actions[] = {
    {"--list", action::list},     {"--csv", action::csv},   {"--check", action::check},  {"--edit", action::edit},
    {"--import", action::import}, {"--repair", action::repair}, {"--help", action::help},
    {"--version", action::version},
};

void usage_error(const std::string& what)
{
    report(what + see_help);
}

enum class word_kind { action, output, joined_output, end_of_options, unknown_option, operand };

constexpr std::string_view joined_output_prefix = "--output=";

// Sets what only when it returns action. An empty word, a single "-" and everything after "--" are
// operands. Options must match in full, so "--lis" is unknown.
word_kind kind_of(const std::string& word, bool options_ended, action& what)
{
    if (options_ended || word.size() < 2 || word[0] != '-') return word_kind::operand;
    if (word == "--") return word_kind::end_of_options;
    if (word == "--output") return word_kind::output;
    if (word.compare(0, joined_output_prefix.size(), joined_output_prefix) == 0) return word_kind::joined_output;
    for (const option_name& option : actions) {
        if (word == option.name) {
            what = option.what;
            return word_kind::action;
        }
    }
    return word_kind::unknown_option;
}

// The arguments one by one; false, having said why, at the first that does not fit.
bool read_words(const std::vector<command_argument>& arguments, request& asked,
                std::vector<command_argument>& operands)
{
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const command_argument& argument = arguments[i];
        action what = action::dialogue;
        word_kind kind = kind_of(argument.path, options_ended, what);
        bool taken = true;
        switch (kind) {
        case word_kind::end_of_options: options_ended = true; break;
        case word_kind::unknown_option: usage_error("无法识别的选项 " + argument.text); return false;
        case word_kind::action:
            // dialogue stands for no action so far, so a second action is refused, even the same
            // one again.
            taken = asked.what == action::dialogue;
            if (taken) asked.what = what;
            break;
        case word_kind::output:
            // Guards the ++i below, which would otherwise step past the last argument.
            if (i + 1 == arguments.size()) {
                usage_error("选项 --output 缺少输出文件名");
                return false;
            }
            [[fallthrough]];
        case word_kind::joined_output:
            taken = !asked.has_output;
            if (!taken) break;
            asked.has_output = true;
            // The separate form takes the next word whatever it looks like, even with a leading
            // dash, and ++i keeps the loop from reading it again. The joined form cuts the 9
            // characters of the prefix from both path and text, so both must begin with it.
            asked.output = kind == word_kind::output
                               ? arguments[++i]
                               : command_argument{argument.path.substr(joined_output_prefix.size()),
                                                  argument.text.substr(joined_output_prefix.size())};
            break;
        case word_kind::operand: operands.push_back(argument); break;
        }
        if (!taken) {
            usage_error("多余的参数 " + argument.text);
            return false;
        }
    }
    return true;
}

}  // namespace

void report(const std::string& what)
{
    write_error_line(std::string(program_name) + ": " + what);
}

// Reads the last system error, so call it before anything else that could set a new one.
void report_system_error(const command_argument& file)
{
    report(file.text + ": " + last_system_error_text());
}

namespace {

// The operands in their places: --import's CSV, then the data file.
bool place_operands(const std::vector<command_argument>& operands, request& asked)
{
    bool takes_file = asked.what == action::list || asked.what == action::csv || asked.what == action::check ||
                      asked.what == action::edit || asked.what == action::import || asked.what == action::repair;
    // The dialogue, --help and --version have no place for a file, so any operand is one too many
    // for them.
    std::size_t places = asked.what == action::import ? 2 : takes_file ? 1 : 0;
    if (operands.size() > places) {
        // Names the first operand without a place: for "--list a b" there is one place, and b is
        // reported.
        usage_error("多余的参数 " + operands[places].text);
        return false;
    }
    std::size_t next = 0;
    if (asked.what == action::import) {
        if (operands.empty()) {
            usage_error("选项 --import 缺少CSV文件名");
            return false;
        }
        // For "--import in.csv data" this takes in.csv and moves next to 1, where data is found.
        // With the CSV alone, asked.file stays as it was.
        asked.csv = operands[next++];
    }
    if (next < operands.size()) asked.file = operands[next];
    return true;
}

}  // namespace

namespace {

// A lone file name, as a file dropped on the program's icon comes: editors
// open the file they are given.
bool is_bare_file(const std::vector<command_argument>& arguments)
{
    // The size is tested first, as arguments[0] exists only then.
    return arguments.size() == 1 && !arguments[0].path.empty() && arguments[0].path[0] != '-';
}

// Ignores case for ASCII letters only, whatever the locale: "A.CSV" is compared from its second
// character on and matches.
bool ends_in_csv(const std::string& name)
{
    constexpr std::string_view suffix = ".csv";
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The bare file taken as --edit's; a CSV is meant for --import, and editing
// it would take its text for records.
bool take_bare_file(const command_argument& file, request& asked)
{
    if (ends_in_csv(file.path)) {
        report(file.text + ": 这是CSV文件,要导入请用 " + program_name + " --import " + file.text);
        return false;
    }
    asked.what = action::edit;
    asked.file = file;
    return true;
}

}  // namespace

bool parse_command_line(const std::vector<command_argument>& arguments, request& asked)
{
    // Has to come before the general parsing, which would find no action and refuse the file as
    // one argument too many.
    if (is_bare_file(arguments)) return take_bare_file(arguments[0], asked);
    std::vector<command_argument> operands;
    // Both steps expect asked to arrive with the action dialogue and no output set.
    if (!read_words(arguments, asked, operands) || !place_operands(operands, asked)) return false;
    // Can be checked only after all words are read, as --output may stand before --csv.
    if (asked.has_output && asked.what != action::csv) {
        usage_error("选项 --output 只能与 --csv 一起使用");
        return false;
    }
    return true;
}
