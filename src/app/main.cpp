#include "app/commands.h"
#include "console/console.h"

int main(int argc, char** argv)
{
    console_use_standard_streams();
    student students[table_capacity] = {};
    return run_command_line(command_line_arguments(argc, argv), students);
}
