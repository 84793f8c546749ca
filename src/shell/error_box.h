#pragma once
// Where a failure that ends the program is shown besides standard error: a
// program started from the Windows Start menu has no console, so there it is
// also a message box. Elsewhere standard error is where it is looked for.

#include <string>

// `line` is the full text as written to standard error, without the line feed.
void show_error_box(const std::string& line);
