#include "records/field_rules.h"

#include "text/gb18030.h"
#include "text/text_checkers.h"
#include "text/typed_text.h"

namespace {

constexpr std::size_t longest_text = field_size - 1;
constexpr std::size_t chinese_character_bytes = 2;  // in GBK, as a teacher counts what fits

bool asks(unsigned rules, field_rule rule)
{
    return (rules & rule) != 0;
}

bool has_white_space(std::string_view text)
{
    for (char byte : text) {
        if (is_white_space(static_cast<unsigned char>(byte))) return true;
    }
    return false;
}

// A control byte counts wherever it stands; a C1 control only as a whole
// character, as far as the text is well-formed.
field_fault character_fault(std::string_view text)
{
    for (char byte : text) {
        if (is_control_byte(static_cast<unsigned char>(byte))) return field_fault::control_character;
    }
    gb18030_checker checker;
    for (char byte : text) checker.feed(static_cast<unsigned char>(byte));
    if (checker.has_control()) return field_fault::control_character;
    if (!checker.valid()) return field_fault::not_gb18030;
    return checker.has_invisible() ? field_fault::invisible_character : field_fault::none;
}

// The rules that the characters of text do not decide.
field_fault size_fault(std::string_view text, unsigned rules)
{
    if (asks(rules, rule_fits) && !fits_field(text)) return field_fault::too_long;
    if (asks(rules, rule_phone_length) && text.size() != phone_length) return field_fault::wrong_phone_length;
    return field_fault::none;
}

std::string bytes_text(std::size_t bytes)
{
    return std::to_string(bytes) + "字节";
}

}  // namespace

field_fault first_fault(std::string_view text, unsigned rules)
{
    if (asks(rules, rule_not_empty) && text.empty()) return field_fault::empty;
    if (asks(rules, rule_no_white_space) && has_white_space(text)) return field_fault::white_space;
    if (asks(rules, rule_characters)) {
        field_fault fault = character_fault(text);
        if (fault != field_fault::none) return fault;
    }
    return size_fault(text, rules);
}

field_fault first_fault_quick(std::string_view text, unsigned rules)
{
    // From 0x21: no space either, nor any other white space (all below it).
    if (!text.empty() && is_plain_gbk(text, 0x21)) return size_fault(text, rules);
    return first_fault(text, rules);
}

// The texts built from the limits are built once and kept, so that they stay
// where they are while the program runs, as the console expects of the
// program's own texts.
const char* typed_too_long_text()
{
    static const std::string text = "输入过长,最多" + std::to_string(longest_text) + "个字节(" +
                                    std::to_string(longest_text / chinese_character_bytes) + "个汉字),请重新输入";
    return text.c_str();
}

const char* typed_unrecognized_text()
{
    return "输入包含无法识别的字符,请重新输入";
}

std::string fault_description(field_fault fault)
{
    switch (fault) {
    case field_fault::none: return "";
    case field_fault::empty: return "为空(每一项都要填写,没有的可以填“无”)";
    case field_fault::white_space: return "含有空白字符";
    case field_fault::control_character:
    case field_fault::not_gb18030:
    case field_fault::invisible_character: return "含有无法识别的字符";
    case field_fault::too_long:
        return "超过" + bytes_text(longest_text) + "(最多" + std::to_string(longest_text / chinese_character_bytes) +
               "个汉字或" + std::to_string(longest_text) + "个字母、数字)";
    case field_fault::wrong_phone_length: break;
    }
    return "不是" + bytes_text(phone_length);
}

const char* table_full_text()
{
    static const std::string text = "当前已存学生信息为" + std::to_string(table_capacity) + "个,已满,无法录入!!!";
    return text.c_str();
}
