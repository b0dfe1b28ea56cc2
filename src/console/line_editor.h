// Line editing for a person typing at a UTF-8 terminal: the cursor keys, whole
// characters (double-width ones too) under Backspace and Delete, and the lines
// typed earlier in the run under Up and Down.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class line_editor {
public:
    virtual ~line_editor() = default;

    // Reads one edited line into line, its line end included; false once the
    // input has ended. prompt is what already stands on the screen's current
    // line (UTF-8): the editor repaints it in place, since it redraws whole lines.
    virtual bool read_line(std::string_view prompt, std::string& line) = 0;
};

// An editor on standard input and output, or none where editing cannot work.
std::unique_ptr<line_editor> open_line_editor();
