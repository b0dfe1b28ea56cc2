// The data file kept as a backup when a save writes it anew (see keep_old in
// storage/replacement.h).
#pragma once

#include <string>

#include "storage/file_primitives.h"

// Makes the regular file at target, old, available as target.bak: a second
// name of it, or a copy with its permissions where the file system gives it
// none, made under a temporary name and renamed over whatever has the
// backup's name (never followed), then the folder synced. On true the
// backup is durable, its name too.
bool make_backup(const std::string& target, const file_identity& old);
