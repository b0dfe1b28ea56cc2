// The C library's reasons in the user's language, where it has a translation
// (LC_MESSAGES), converted from that locale's codeset to the program's GB18030.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

#include "platform/system_error.h"
#include "text/ascii.h"

namespace {

// The text in GB18030; empty when it cannot be converted from codeset.
std::string to_gb18030(std::string_view text, const char* codeset)
{
    if (ascii_prefix(text) == text.size()) return std::string(text);  // ASCII is the same in GB18030
    iconv_t converter = iconv_open("GB18030", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    char converted[1024];  // a reason is a short line
    char* source = const_cast<char*>(text.data());
    std::size_t source_left = text.size();
    char* target = converted;
    std::size_t target_left = sizeof converted;
    bool whole = iconv(converter, &source, &source_left, &target, &target_left) != static_cast<std::size_t>(-1) &&
                 iconv(converter, nullptr, nullptr, &target, &target_left) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    return whole ? std::string(converted, static_cast<std::size_t>(target - converted)) : std::string();
}

// The locale of the messages' language, as setlocale looks for it.
const char* messages_locale_name()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The reason in the user's locale, asked anew each time (errors are rare, and
// a test may change the environment); empty when that locale is not there.
// The character type is the messages' locale's too, whatever LC_CTYPE says:
// the translation comes in its codeset, which can hold it (an ASCII one would
// make question marks of it), and is converted to GB18030 all the same.
std::string reason_in_users_locale(int number)
{
    locale_t users = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, messages_locale_name(), static_cast<locale_t>(0));
    if (users == static_cast<locale_t>(0)) return {};
    // The translation comes in the codeset of the locale's character type.
    std::string text = to_gb18030(strerror_l(number, users), nl_langinfo_l(CODESET, users));
    freelocale(users);
    return text;
}

}  // namespace

// errno stays as it was, for a caller that still looks at it.
std::string system_error_text(unsigned long code)
{
    int saved_errno = errno;
    int number = static_cast<int>(code);
    std::string text = reason_in_users_locale(number);
    if (text.empty()) text = std::strerror(number);
    errno = saved_errno;
    return text;
}

std::string last_system_error_text()
{
    return system_error_text(static_cast<unsigned long>(errno));
}
