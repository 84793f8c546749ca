#pragma once
// What a one-line text field keeps of a text pasted into it. A screen
// reader's edit of an amount field goes through the same filter, so that it
// leaves exactly what pasting that text would, whichever way it came.

#include <string>
#include <string_view>

// `text` as a one-line field takes it from the clipboard, the way the
// toolkit's own paste does: ill-formed UTF-8 becomes U+FFFD, a line feed
// becomes a space, the other control characters below U+0020 (tab, carriage
// return, escape, backspace and the rest) are dropped, and the text ends at
// U+0000 as the clipboard's C string does. The result is valid UTF-8, and
// filtering it again changes nothing.
[[nodiscard]] std::string single_line_paste(std::string_view text);
