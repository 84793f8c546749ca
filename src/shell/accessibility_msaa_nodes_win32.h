#pragma once
// The board's picture as MSAA sees it: BSTRs, child ids in VARIANTs, MSAA's
// roles and states, a field's value, and the WinEvent that announces each
// kind of change.

#include <windows.h>

#include <oleacc.h>
#include <optional>
#include <string>

#include "core/accessible_board.h"

namespace msaa {

// A BSTR for `text`, or S_FALSE with none when there is no text to give.
HRESULT give_text(const std::string& text, BSTR* out);
void set_child(VARIANT* out, AccessibleId id);
// The child id a VARIANT holds, or none when it holds no number.
[[nodiscard]] std::optional<LONG> child_id(const VARIANT& child);
[[nodiscard]] LONG msaa_role(AccessibleRole role);
[[nodiscard]] LONG msaa_state(const AccessibleNode& node, const AccessibleBoard& board);
// A field's value is its text. Static text is heard by its name, which
// already holds what it shows; its text is given as the value only when the
// name does not carry it, so that nothing is read twice.
[[nodiscard]] std::optional<std::string> msaa_value(const AccessibleNode& node);

// The WinEvent for a change, or 0 for one the system announces itself.
[[nodiscard]] DWORD win_event(AccessibleEventKind kind);

}  // namespace msaa
