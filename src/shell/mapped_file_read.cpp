// Platforms without a mapping of their own here: the file is read whole.

#include "shell/mapped_file.h"

std::optional<FontBytes> map_whole_file(const std::string& path) { return read_whole_file(path); }
