// The standard streams on POSIX systems: file descriptors 0 and 1, a terminal
// talked to with escape sequences, and the locale's codeset (in the C locale,
// the terminal's). Where a person types at a UTF-8 terminal, lines come
// through the line editor.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "platform/system_error.h"
#include "text/ascii.h"
#include "text/converter.h"
#include "text/printable_text.h"

namespace {

// The terminal's settings as the pause found them and as it sets them, for the
// signal handlers that put them back when the user interrupts or stops the pause.
struct termios settings_to_restore;
struct termios settings_of_the_pause;

void restore_terminal_and_reraise(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_to_restore);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped, and on
// fg the pause takes up its own settings again and goes on waiting.
void stop_with_terminal_restored(int signal_number)
{
    int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_to_restore);
    struct sigaction stop {}, handler {};
    stop.sa_handler = SIG_DFL;
    sigaction(signal_number, &stop, &handler);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    std::raise(signal_number);  // stopped here until continued
    sigaction(signal_number, &handler, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_of_the_pause);
    errno = saved_errno;
}

constexpr int interrupting_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int signal_count = sizeof interrupting_signals / sizeof interrupting_signals[0];

// Replaces the handlers of the signals that end or stop the program while the
// pause holds the terminal, and puts the old ones back when it ends.
class pause_signal_handlers {
public:
    pause_signal_handlers()
    {
        struct sigaction handler {};
        handler.sa_handler = restore_terminal_and_reraise;
        for (int i = 0; i < signal_count; ++i) sigaction(interrupting_signals[i], &handler, &previous_[i]);
        handler.sa_handler = stop_with_terminal_restored;
        sigaction(SIGTSTP, &handler, &previous_stop_);
    }
    ~pause_signal_handlers()
    {
        for (int i = 0; i < signal_count; ++i) sigaction(interrupting_signals[i], &previous_[i], nullptr);
        sigaction(SIGTSTP, &previous_stop_, nullptr);
    }
    pause_signal_handlers(const pause_signal_handlers&) = delete;
    pause_signal_handlers& operator=(const pause_signal_handlers&) = delete;

private:
    struct sigaction previous_[signal_count];
    struct sigaction previous_stop_ {};
};

// One byte from the terminal, waiting for it; also through a stop and fg.
bool read_byte(unsigned char& byte)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return true;
        if (got == 0 || errno != EINTR) return false;
    }
}

// Whether another byte arrives soon: a key's bytes come together, so a lone
// Escape key is told from the start of a sequence by a short wait.
bool more_arrives_soon()
{
    constexpr int wait_ms = 100;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    while ((ready = poll(&input, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// The locale name that sets the character type, as setlocale looks for it.
const char* character_locale_name()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

// Whether a name such as zh_CN.UTF-8 or en_US.utf8@euro has the UTF-8 codeset.
bool names_utf8(const char* locale)
{
    const char* codeset = std::strchr(locale, '.');
    if (codeset == nullptr) return false;
    std::string name(codeset + 1, std::strcspn(codeset + 1, "@"));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "utf-8" || name == "utf8";
}

// The codeset of the C and POSIX locales, as glibc and others name it.
bool names_ascii(const char* codeset)
{
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
           std::strcmp(codeset, "US-ASCII") == 0;
}

// Whether standard input is a terminal that the system treats as UTF-8: a
// terminal emulator that speaks UTF-8 sets this for its programs.
bool input_is_utf8_terminal()
{
#ifdef IUTF8
    struct termios settings;
    return isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_iflag & IUTF8) != 0;
#else
    return false;
#endif
}

// The encoding of the console: the locale's codeset, except that the C locale
// (no locale set, C or POSIX), which only knows ASCII, says nothing of the
// terminal: there a UTF-8 terminal is taken at its word. Pipes and files in
// the C locale carry GBK.
bool console_speaks_utf8()
{
    // A locale that is named but not installed still tells what the terminal speaks.
    if (std::setlocale(LC_CTYPE, "") == nullptr) return names_utf8(character_locale_name());
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = std::strcmp(codeset, "UTF-8") == 0 || (names_ascii(codeset) && input_is_utf8_terminal());
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

class descriptor_input : public console_input {
public:
    // With a person typing, lines come through a line editor, opened at the
    // first read (the options, which read no input, never open one).
    descriptor_input(bool utf8, bool person_types) : utf8_(utf8), wants_editor_(person_types) {}

    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        if (wants_editor_ && !editor_) editor_ = open_line_editor();
        wants_editor_ = editor_ != nullptr;
        if (editor_) return read_edited(buffer, capacity);
        for (;;) {
            ssize_t got = read(STDIN_FILENO, buffer, capacity);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return 0;  // an unreadable input ends like a closed one
        }
    }

    bool is_terminal() const override { return terminal_; }
    bool speaks_utf8() const override { return utf8_; }
    void note_prompt(std::string_view prompt) override { prompt_ = prompt; }

    // One key press, without echo, read byte by byte so that what is typed after
    // the key stays for the dialogue.
    void wait_for_key() override
    {
        struct termios settings;
        if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
        settings_to_restore = settings;
        settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        settings_of_the_pause = settings;
        pause_signal_handlers handlers;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) {
            key_scanner key(utf8_);
            unsigned char byte = 0;
            while (read_byte(byte) && key.wants_more(byte) && more_arrives_soon()) {
            }
            tcsetattr(STDIN_FILENO, TCSANOW, &settings_to_restore);
        }
    }

private:
    // Hands out an edited line, reading the next one once it has all been taken.
    std::size_t read_edited(char* buffer, std::size_t capacity)
    {
        if (edited_.empty() && !editor_->read_line(prompt_, edited_)) return 0;
        std::size_t size = std::min(capacity, edited_.size());
        edited_.copy(buffer, size);
        edited_.erase(0, size);
        return size;
    }

    bool terminal_ = isatty(STDIN_FILENO) == 1;
    bool utf8_;
    bool wants_editor_;
    std::unique_ptr<line_editor> editor_;
    std::string prompt_;
    std::string edited_;
};

class descriptor_output : public console_output {
public:
    descriptor_output(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

    // After a failed write nothing more is tried: the output is broken already,
    // and what follows would only be garbled. The dialogue goes on all the same.
    void write_all(const char* bytes, std::size_t size) override
    {
        while (size > 0 && failure_ == 0) {
            ssize_t put = write(fd_, bytes, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                failure_ = put < 0 ? errno : EIO;
                return;
            }
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
    }

    std::string failure() const override { return failure_ == 0 ? "" : system_error_text(static_cast<unsigned long>(failure_)); }

    bool is_terminal() const override { return terminal_; }
    bool speaks_utf8() const override { return utf8_; }

    void clear() override
    {
        static const char home_clear_scrollback[] = "\x1b[H\x1b[2J\x1b[3J";
        write_all(home_clear_scrollback, sizeof home_clear_scrollback - 1);
    }

    std::size_t columns() const override
    {
        struct winsize size {};
        if (!terminal_ || ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
        return size.ws_col;
    }

private:
    int fd_;
    int failure_ = 0;
    bool terminal_ = isatty(fd_) == 1;
    bool utf8_;
};

// Without a converter a UTF-8 console gets the program's bytes unchanged, and
// only ASCII is the same in both encodings.
void append_printable_ascii(std::string_view text, std::string& out)
{
    for (char byte : text) {
        auto octet = static_cast<unsigned char>(byte);
        out += octet < 0x80 && !is_control_byte(octet) ? byte : '?';
    }
}

bool console_is_utf8()
{
    static const bool utf8 = console_speaks_utf8();
    return utf8;
}

// A name in the console's encoding, UTF-8 when given the bridge: the path
// is its bytes.
command_argument argument_of(std::string_view name, const utf8_bridge* bridge)
{
    command_argument argument{std::string(name), ""};
    if (bridge == nullptr) {
        append_printable_gb18030(argument.path, argument.text);
    } else if (bridge->usable()) {
        append_printable_from_utf8(argument.path, *bridge, argument.text);
    } else {
        append_printable_ascii(argument.path, argument.text);
    }
    return argument;
}

}  // namespace

// The locale, or in the C locale the terminal, names the encoding of the
// streams, asked once.
void console_use_standard_streams()
{
    bool utf8 = console_is_utf8();
    static descriptor_input in(utf8, utf8 && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1);
    static descriptor_output out(STDOUT_FILENO, utf8);
    static descriptor_output errors(STDERR_FILENO, utf8);
    console_use(in, out, &errors);
}

// Arguments are in the console's encoding, typed where it is. Their text
// shows '?' for what is not text there and for what would drive the terminal
// or hide itself, so that a name cannot forge a line of a message.
std::vector<command_argument> command_line_arguments(int argc, char** argv)
{
    std::vector<command_argument> arguments;
    std::unique_ptr<utf8_bridge> bridge(argc > 1 && console_is_utf8() ? new utf8_bridge : nullptr);
    for (int i = 1; i < argc; ++i) arguments.push_back(argument_of(argv[i], bridge.get()));
    return arguments;
}

// A typed name is the same: the bytes as typed, in the console's encoding.
command_argument typed_argument(std::string_view typed, bool utf8)
{
    std::unique_ptr<utf8_bridge> bridge(utf8 ? new utf8_bridge : nullptr);
    return argument_of(typed, bridge.get());
}
