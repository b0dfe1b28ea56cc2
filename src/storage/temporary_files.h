// The new files a replacement makes beside the file it replaces, under short
// names of their own (.student-info-XXXXXX, six random letters and digits),
// and the sweep of those that replacements which crashed left behind.
#pragma once

#include <string>

#include "storage/file_primitives.h"

// A new file under a temporary name in folder, never more open than mode
// allows, even before its permissions are set; locked as soon as it is made,
// so that no other replacement takes it for a leftover. name: its path.
bool create_temporary(const std::string& folder, unsigned mode, native_file& file, std::string& name);

// A second name, temporary and new, in folder, for the file at existing.
link_status link_under_temporary_name(const std::string& existing, const std::string& folder, std::string& name);

// Removes from folder the files that replacements which crashed left behind.
// locked: the file this program holds locked to replace it, when it does.
void remove_leftovers(const std::string& folder, const file_identity* locked);
