/*
 * Translates the board's nodes and events into what MSAA clients expect: strings, child ids,
 * roles, state bits, values and event numbers. The functions keep no state and work from their
 * arguments alone. Most look at a single node or value, but the window's state also depends on the
 * board's other nodes.
 */
#include "shell/accessibility_msaa_nodes_win32.h"

#include <algorithm>

#include "shell/utf16_win32.h"

namespace msaa {

HRESULT give_text(const std::string& text, BSTR* out) {
  // Empty text leaves *out untouched, so the caller must have set it beforehand. On S_OK the
  // caller owns the string and frees it with SysFreeString.
  if (text.empty()) return S_FALSE;
  const std::wstring wide = to_wide(text);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Overwrites the variant without clearing it, so it must not own anything yet.
void set_child(VARIANT* out, AccessibleId id) {
  out->vt = VT_I4;
  out->lVal = static_cast<LONG>(id);
}

std::optional<LONG> child_id(const VARIANT& child) {
  switch (child.vt) {
    case VT_I4:
      return child.lVal;
    case VT_INT:
      return child.intVal;
    case VT_I2:
      return child.iVal;
    case VT_EMPTY:
      // A variant left empty means the object itself, like an explicit 0.
      return CHILDID_SELF;
    default:
      return std::nullopt;
  }
}

LONG msaa_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::window:
      return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::heading:
    case AccessibleRole::label:
      return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::text_field:
      return ROLE_SYSTEM_TEXT;
    case AccessibleRole::button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::status:
      return ROLE_SYSTEM_STATUSBAR;
  }
  return ROLE_SYSTEM_STATICTEXT;
}

LONG msaa_state(const AccessibleNode& node, const AccessibleBoard& board) {
  const AccessibleStates& s = node.states;
  LONG state = 0;
  if (node.role == AccessibleRole::window) {
    state |= STATE_SYSTEM_FOCUSABLE;
    const bool child_focused = std::any_of(
        board.nodes.begin(), board.nodes.end(),
        [](const AccessibleNode& n) { return n.role != AccessibleRole::window && n.states.focused; });
    // The window holds the focus only while no child does, so that the two never both report it.
    if (board.window_active && !child_focused) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }
  if (s.focused) state |= STATE_SYSTEM_FOCUSED;
  if (s.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (!s.enabled) state |= STATE_SYSTEM_UNAVAILABLE;
  // Headings, labels and the status line are read-only whatever their flags say; a button is so
  // only when flagged.
  const bool fixed_text = node.role != AccessibleRole::text_field && node.role != AccessibleRole::button;
  if (s.read_only || fixed_text || (node.role == AccessibleRole::text_field && !s.editable)) {
    state |= STATE_SYSTEM_READONLY;
  }
  // An error in the status line is what must be heard at once.
  if (s.invalid && node.role == AccessibleRole::status) state |= STATE_SYSTEM_ALERT_HIGH;
  return state;
}

std::optional<std::string> msaa_value(const AccessibleNode& node) {
  if (node.role == AccessibleRole::text_field) return node.text;
  if (node.role == AccessibleRole::window || node.role == AccessibleRole::button) return std::nullopt;
  // A text the name already contains is not given twice: name "Status: Ready" with text "Ready"
  // has no value.
  if (node.text.empty() || node.name.find(node.text) != std::string::npos) return std::nullopt;
  return node.text;
}

DWORD win_event(AccessibleEventKind kind) {
  switch (kind) {
    case AccessibleEventKind::focus_moved:
      return EVENT_OBJECT_FOCUS;
    case AccessibleEventKind::name_changed:
      return EVENT_OBJECT_NAMECHANGE;
    case AccessibleEventKind::text_changed:
      return EVENT_OBJECT_VALUECHANGE;
    // Both show up as bits in msaa_state, so they share the state event.
    case AccessibleEventKind::enabled_changed:
    case AccessibleEventKind::invalid_changed:
      return EVENT_OBJECT_STATECHANGE;
    case AccessibleEventKind::bounds_changed:
      return EVENT_OBJECT_LOCATIONCHANGE;
    case AccessibleEventKind::children_changed:
      return EVENT_OBJECT_REORDER;
    case AccessibleEventKind::window_activated:
    case AccessibleEventKind::window_deactivated:
      return 0;  // the system announces the foreground window itself
  }
  return 0;
}

}  // namespace msaa
