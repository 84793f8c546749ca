// Desktops started from a terminal or a launcher that logs standard error:
// the line written there is the whole report.

#include "shell/fatal_error.h"

#include <cstdio>

void report_fatal_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
