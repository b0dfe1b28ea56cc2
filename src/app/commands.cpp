// The command line run: each action to its command.
#include "app/commands.h"

#include "app/menu.h"
#include "console/console.h"
#include "storage/filewrite.h"

namespace {

int run_request(const request& asked, student* students)
{
    switch (asked.what) {
    case action::dialogue: break;
    case action::list: return list_records(asked.file);
    case action::csv: return export_csv(asked.file, asked.has_output ? &asked.output : nullptr);
    case action::check: return check_file(asked.file);
    case action::edit: return edit_file(asked.file, students);
    case action::import: return import_csv(asked.csv, asked.file);
    case action::repair: return repair_file(asked.file);
    case action::help: return show_help();
    case action::version: return show_version();
    }
    return run_session(students, filewrite);
}

}  // namespace

int run_command_line(const std::vector<command_argument>& arguments, student* students)
{
    request asked;
    if (!parse_command_line(arguments, asked)) return status_wrong_command_line;
    return finish_output(run_request(asked, students));
}
