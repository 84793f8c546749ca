#include "shell/accessibility_msaa_apartment_win32.h"

namespace msaa {

bool unhook(Subclass& subclass) {
  if (!subclass.hooked) return true;
  if (GetWindowLongPtrW(subclass.window, GWLP_WNDPROC) !=
      reinterpret_cast<LONG_PTR>(&accessible_window_proc)) {
    return false;
  }
  SetWindowLongPtrW(subclass.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass.previous));
  RemovePropW(subclass.window, subclass_property);
  subclass.hooked = false;
  return true;
}

LRESULT CALLBACK accessible_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* subclass = static_cast<Subclass*>(GetPropW(window, subclass_property));
  if (subclass == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const WNDPROC previous = subclass->previous;
  // The object id is a 32-bit value sign-extended into the LPARAM.
  // Once the bridge is gone (root null), the window's own object answers.
  if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT && subclass->root != nullptr) {
    LRESULT handed_out = 0;
    subclass->apartment->run(
        [&] { handed_out = LresultFromObject(__uuidof(IAccessible), wparam, subclass->root); });
    return handed_out;
  }
  if (message == WM_NCDESTROY) unhook(*subclass);
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

}  // namespace msaa
