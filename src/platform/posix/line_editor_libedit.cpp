// The line editor on libedit, in emacs mode with its default keys. The library
// is opened when a terminal first asks for line editing, not linked: a dialogue
// read from a pipe or a file never maps it, nor the terminal library and the
// others it brings, a fifth of what such a run holds in memory.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <histedit.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/line_editor.h"

namespace {

constexpr int lines_remembered = 500;

// libedit's function called name, of the type its header gives it, or nullptr.
// Looked up in the libraries opened for all, as libedit is: its callbacks get
// only libedit's EditLine, and find the functions they call so.
template <typename function>
function look_up(const char* name)
{
    void* found = dlsym(RTLD_DEFAULT, name);
    function typed = nullptr;
    static_assert(sizeof typed == sizeof found, "a function's address fits where dlsym puts it");
    std::memcpy(&typed, &found, sizeof typed);
    return typed;
}

// The call of libedit's function name: a macro, so that the name is written once
// for the symbol and for its type.
#define LIBEDIT(name) look_up<decltype(&::name)>(#name)

// Whether every function called here is there: each LIBEDIT call names one.
bool has_every_function()
{
    for (const char* name : {"el_init", "el_end", "el_set", "el_wset", "el_get", "el_gets", "el_line", "el_cursor",
                             "el_deletestr", "history_init", "history_end", "history"}) {
        if (dlsym(RTLD_DEFAULT, name) == nullptr) return false;
    }
    return true;
}

// libedit decodes keys and measures characters through the C library's locale,
// which must therefore be a UTF-8 one; C.UTF-8 stands in for a UTF-8 locale
// that is named but not installed.
bool use_utf8_character_type()
{
    for (const char* name : {"", "C.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
            return true;
        }
    }
    std::setlocale(LC_CTYPE, "C");
    return false;
}

int terminal_columns()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// What of text stands on the screen's last row when it is written from column 0.
std::string last_row(std::string_view text, int columns)
{
    std::mbstate_t state{};
    std::size_t row_start = 0;
    int column = 0;
    for (std::size_t at = 0; at < text.size();) {
        wchar_t character = L'?';
        std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (length == 0 || length > text.size() - at) {  // not a character: one byte
            state = std::mbstate_t{};
            length = 1;
        }
        int width = wcwidth(character);
        if (width < 0) width = 0;
        if (column + width > columns) {
            row_start = at;
            column = 0;
        }
        column += width;
        at += length;
    }
    return std::string(text.substr(row_start));
}

class libedit_editor : public line_editor {
public:
    libedit_editor(FILE* warnings, EditLine* editor)
        : warnings_(warnings), editor_(editor), history_(LIBEDIT(history_init)())
    {
        HistEvent event;
        LIBEDIT(history)(history_, &event, H_SETSIZE, lines_remembered);
        auto set = LIBEDIT(el_set);
        set(editor_, EL_EDITOR, "emacs");
        set(editor_, EL_SIGNAL, 1);  // Ctrl-C, Ctrl-Z and fg leave and restore the terminal
        set(editor_, EL_CLIENTDATA, this);
        set(editor_, EL_PROMPT, &libedit_editor::prompt_of);
        set(editor_, EL_HIST, LIBEDIT(history), history_);
        set(editor_, EL_BIND, "^I", "ed-insert", nullptr);  // no completion: Tab is typed
        // Wide, as libedit keeps them: the narrow call leaks its converted copies.
        LIBEDIT(el_wset)(editor_, EL_ADDFN, L"end-or-delete", L"end the input on an empty line, else delete",
                         &libedit_editor::end_or_delete);
        set(editor_, EL_BIND, "^D", "end-or-delete", nullptr);
    }

    ~libedit_editor() override
    {
        LIBEDIT(el_end)(editor_);
        LIBEDIT(history_end)(history_);
        std::fclose(warnings_);
    }

    libedit_editor(const libedit_editor&) = delete;
    libedit_editor& operator=(const libedit_editor&) = delete;

    bool read_line(std::string_view prompt, std::string& line) override
    {
        prompt_ = last_row(prompt, terminal_columns());
        if (!prompt_.empty() && write(STDOUT_FILENO, "\r", 1) != 1) return false;
        int got = 0;
        const char* text = LIBEDIT(el_gets)(editor_, &got);
        if (text == nullptr || got <= 0) return false;
        line.assign(text, static_cast<std::size_t>(got));
        remember(line);
        return true;
    }

private:
    static char* prompt_of(EditLine* editor)
    {
        void* self = nullptr;
        LIBEDIT(el_get)(editor, EL_CLIENTDATA, &self);
        return const_cast<char*>(static_cast<libedit_editor*>(self)->prompt_.c_str());
    }

    // Ctrl-D as libedit binds it, but without writing "^D" where the input ends:
    // the program answers the end of input with a line end of its own.
    static unsigned char end_or_delete(EditLine* editor, int)
    {
        const LineInfo* line = LIBEDIT(el_line)(editor);
        if (line->buffer == line->lastchar) return CC_EOF;
        if (line->cursor == line->lastchar) return CC_ERROR;
        LIBEDIT(el_cursor)(editor, 1);
        LIBEDIT(el_deletestr)(editor, 1);
        return CC_REFRESH;
    }

    void remember(std::string_view line)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty()) return;
        HistEvent event;
        LIBEDIT(history)(history_, &event, H_ENTER, std::string(line).c_str());
    }

    FILE* warnings_;
    EditLine* editor_;
    History* history_;
    std::string prompt_;
};

}  // namespace

std::unique_ptr<line_editor> open_line_editor()
{
    if (!use_utf8_character_type()) return nullptr;
    // Open for the rest of the run, and for all, so that look_up finds it; where
    // it is not installed, lines are read as they come.
    if (dlopen(LIBEDIT_SONAME, RTLD_NOW | RTLD_GLOBAL) == nullptr || !has_every_function()) return nullptr;
    // libedit warns about an unknown terminal type; this program writes nothing
    // to standard error.
    FILE* warnings = std::fopen("/dev/null", "w");
    if (warnings == nullptr) return nullptr;
    EditLine* editor = LIBEDIT(el_init)("student-info", stdin, stdout, warnings);
    if (editor == nullptr) {
        std::fclose(warnings);
        return nullptr;
    }
    return std::make_unique<libedit_editor>(warnings, editor);
}
