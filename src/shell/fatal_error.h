#pragma once
// Reports the failure that ends the program: one line on standard error, and
// on Windows also a message box, since a program started from the Start menu
// has no console to show that line.

#include <string>

// `line` is the whole text without the line feed, which is added.
void report_fatal_error(const std::string& line);
