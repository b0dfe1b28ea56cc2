// Built without a line-editing library: typed lines are read as they come.
#include "console/line_editor.h"

std::unique_ptr<line_editor> open_line_editor()
{
    return nullptr;
}
