// Desktops started from a terminal or a launcher that logs standard error:
// the line written there is the whole report.

#include "shell/error_box.h"

void show_error_box(const std::string& /*line*/) {}
