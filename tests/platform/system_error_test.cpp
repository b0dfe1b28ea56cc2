// The system's reasons in the language of the user's locale, in GB18030.
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "text/converter.h"

namespace {

// The locale's variables for one test, each set or, when nullptr, unset; as
// they were after it. LANGUAGE, which would pick another language, is unset.
class locale_environment {
public:
    locale_environment(const char* lc_all, const char* lc_messages, const char* lang)
    {
        const std::pair<const char*, const char*> wanted[] = {
            {"LC_ALL", lc_all}, {"LC_MESSAGES", lc_messages}, {"LANG", lang}, {"LANGUAGE", nullptr}};
        for (const auto& [name, value] : wanted) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ~locale_environment()
    {
        for (const saved_variable& variable : saved_) {
            if (variable.was_set) {
                setenv(variable.name, variable.value.c_str(), 1);
            } else {
                unsetenv(variable.name);
            }
        }
    }
    locale_environment(const locale_environment&) = delete;
    locale_environment& operator=(const locale_environment&) = delete;

private:
    struct saved_variable {
        const char* name;
        bool was_set;
        std::string value;
    };
    std::vector<saved_variable> saved_;
};

std::string gb18030_of(const char* utf8)
{
    utf8_bridge bridge;
    std::string out;
    EXPECT_TRUE(bridge.to_gb18030(utf8, out));
    return out;
}

// Whether the C library has the locale and a translation of the reason in it.
bool translates(const char* locale, int number)
{
    locale_t probe = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) return false;
    bool translated = std::strcmp(strerror_l(number, probe), std::strerror(number)) != 0;
    freelocale(probe);
    return translated;
}

struct reason_case {
    const char* what;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* reason;         // UTF-8; nullptr for the C library's own text
    const char* translated_in;  // the locale the reason needs; nullptr for none
};

void PrintTo(const reason_case& c, std::ostream* out)
{
    *out << c.what;
}

class reason : public testing::TestWithParam<reason_case> {};

TEST_P(reason, is_in_the_users_language_where_there_is_one)
{
    const reason_case& c = GetParam();
    if (c.translated_in != nullptr && !translates(c.translated_in, ENOENT)) {
        GTEST_SKIP() << c.translated_in << " or its libc translation is not installed (Debian: locales-all, libc-l10n)";
    }
    locale_environment environment(c.lc_all, c.lc_messages, c.lang);
    std::string expected = c.reason != nullptr ? gb18030_of(c.reason) : "No such file or directory";
    EXPECT_EQ(system_error_text(ENOENT), expected);
}

constexpr const char* chinese = "没有那个文件或目录";

INSTANTIATE_TEST_SUITE_P(
    locales, reason,
    testing::Values(reason_case{"c", "C", nullptr, nullptr, nullptr, nullptr},
                    reason_case{"none_set", nullptr, nullptr, nullptr, nullptr, nullptr},
                    reason_case{"c_utf8", "C.UTF-8", nullptr, nullptr, nullptr, nullptr},
                    // Named but not installed: the C library's own text.
                    reason_case{"not_installed", "xx_NOWHERE.UTF-8", nullptr, nullptr, nullptr, nullptr},
                    // Converted from each codeset to GB18030.
                    reason_case{"zh_cn_utf8", "zh_CN.UTF-8", nullptr, nullptr, chinese, "zh_CN.UTF-8"},
                    reason_case{"zh_cn_gb18030", "zh_CN.GB18030", nullptr, nullptr, chinese, "zh_CN.GB18030"},
                    reason_case{"zh_cn_gbk", "zh_CN.GBK", nullptr, nullptr, chinese, "zh_CN.GBK"},
                    reason_case{"zh_cn_gb2312", "zh_CN", nullptr, nullptr, chinese, "zh_CN"},
                    reason_case{"lang_alone", nullptr, nullptr, "zh_CN.UTF-8", chinese, "zh_CN.UTF-8"},
                    // The messages' language alone, in a C locale whose ASCII
                    // could not hold the translation.
                    reason_case{"messages_alone", nullptr, "zh_CN.UTF-8", "C", chinese, "zh_CN.UTF-8"},
                    reason_case{"messages_in_c", nullptr, "C", "zh_CN.UTF-8", nullptr, nullptr},
                    reason_case{"all_overrides", "C", "zh_CN.UTF-8", "zh_CN.UTF-8", nullptr, nullptr}),
    [](const testing::TestParamInfo<reason_case>& p) { return p.param.what; });

TEST(system_error_text, leaves_errno_as_it_was)
{
    locale_environment environment(nullptr, nullptr, "zh_CN.UTF-8");
    errno = EACCES;
    system_error_text(ENOENT);
    EXPECT_EQ(errno, EACCES);
}

}  // namespace
