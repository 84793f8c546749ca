// The board for Windows screen readers through MSAA: the window's client
// area answers WM_GETOBJECT with one IAccessible whose simple children, by
// child id, are the picture's nodes (child id = AccessibleId). Windows
// bridges MSAA to UI Automation for Narrator; NVDA and JAWS read it directly.
//
// The window is subclassed, chaining to GLFW's own procedure. WM_GETOBJECT
// arrives on the UI thread, which input-method code makes a single-threaded
// apartment (on Windows and under Wine): an object handed out there would
// take every call of a reader through the UI thread's message queue, one
// loop wake-up per call. So a thread of the adapter's own, in the
// multithreaded apartment, hands it out: a reader's calls then run on COM's
// own threads and read the latest picture under the adapter's lock, never
// waiting for the loop. Presses, edits and focus moves are queued as
// requests and wake the loop. Events are NotifyWinEvent calls made on the UI
// thread from the differences between published pictures; with no hook
// installed they cost nothing.

#include <windows.h>

#include <functional>
#include <memory>
#include <objbase.h>
#include <oleacc.h>
#include <utility>

#include "shell/accessibility.h"
#include "shell/accessibility_msaa_apartment_win32.h"
#include "shell/accessibility_msaa_nodes_win32.h"
#include "shell/accessibility_msaa_object_win32.h"
#include "shell/accessibility_msaa_state_win32.h"

namespace {

using msaa::BoardState;
using msaa::MtaThread;
using msaa::Subclass;

// Values MinGW's headers lack: UI Automation's LiveSetting property and its
// values; and the ids of Windows' dynamic-annotation service, named here
// since MinGW gives IAccPropServices no __uuidof and liboleacc.a's symbols
// may be function thunks.
constexpr GUID live_setting_property = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG live_polite = 1;
constexpr LONG live_assertive = 2;
constexpr GUID acc_prop_services = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID acc_prop_services_interface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

class MsaaBridge final : public AccessibilityBridge {
 public:
  MsaaBridge(HWND client_window, std::function<void()> wake)
      : window(client_window), state(std::make_shared<BoardState>(std::move(wake))) {
    apartment = std::make_unique<MtaThread>();
    if (!apartment->ready()) return;
    subclass = std::make_unique<Subclass>();
    subclass->window = window;
    subclass->state = state;
    subclass->root = msaa::new_board_accessible(window, state);
    subclass->apartment = apartment.get();
    SetPropW(window, msaa::subclass_property, subclass.get());
    const LONG_PTR previous =
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&msaa::accessible_window_proc));
    if (previous == 0) {
      RemovePropW(window, msaa::subclass_property);
      return;
    }
    // The window procedure comes back as an integer: that is the API.
    subclass->previous = reinterpret_cast<WNDPROC>(previous);  // NOLINT(performance-no-int-to-ptr)
    subclass->hooked = true;
  }

  MsaaBridge(const MsaaBridge&) = delete;
  MsaaBridge& operator=(const MsaaBridge&) = delete;

  ~MsaaBridge() override {
    state->close();
    if (annotations != nullptr) {
      if (live_setting != 0 && IsWindow(window) != FALSE) {
        annotations->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), accessible_id_status,
                                    &live_setting_property, 1);
      }
      annotations->Release();
    }
    if (subclass) {
      if (subclass->root != nullptr) {
        // Clients holding the object get "disconnected" from now on; the
        // apartment that handed it out takes it back.
        IAccessible* root = std::exchange(subclass->root, nullptr);
        subclass->apartment->run([root] { CoDisconnectObject(root, 0); });
        root->Release();
      }
      subclass->apartment = nullptr;
      // A later subclass still calls this one: leave it in place, passing
      // everything on, rather than free what it calls.
      if (!msaa::unhook(*subclass)) (void)subclass.release();
    }
  }

  void publish(const AccessibleBoard& board) override {
    if (!subclass || !subclass->hooked) return;
    state->replace_picture(board);
    mark_live_region(board);
    // Announced after the picture is in place, so that a client reacting
    // to an event reads the new one.
    bool status_changed = false;
    for (const AccessibleEvent& event : compare_boards(last, board)) {
      const DWORD kind = msaa::win_event(event.kind);
      if (kind == 0) continue;
      const LONG child = event.node == accessible_id_window ? CHILDID_SELF : static_cast<LONG>(event.node);
      NotifyWinEvent(kind, window, OBJID_CLIENT, child);
      const bool is_status = event.node == accessible_id_status;
      if (is_status && event.kind == AccessibleEventKind::invalid_changed && event.now) {
        NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, child);
      }
      status_changed = status_changed || (is_status && (event.kind == AccessibleEventKind::name_changed ||
                                                        event.kind == AccessibleEventKind::text_changed));
    }
    // Once per change, for readers that speak live regions (Narrator).
    if (status_changed)
      NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, OBJID_CLIENT, accessible_id_status);
    last = board;
  }

  std::vector<AccessibleRequest> take_requests() override { return state->take_requests(); }

  // The status line is a live region: polite while it reports, assertive
  // while it shows an error. MSAA has no such property; Windows' dynamic
  // annotation adds it to the element, and its UI Automation proxy reads it.
  void mark_live_region(const AccessibleBoard& board) {
    const AccessibleNode* status = find_node(board, accessible_id_status);
    if (status == nullptr) return;
    const LONG wanted = status->states.invalid ? live_assertive : live_polite;
    if (wanted == live_setting || annotations_refused) return;
    if (annotations == nullptr &&
        FAILED(CoCreateInstance(acc_prop_services, nullptr, CLSCTX_INPROC_SERVER, acc_prop_services_interface,
                                reinterpret_cast<void**>(&annotations)))) {
      annotations_refused = true;
      return;
    }
    VARIANT setting;
    VariantInit(&setting);
    setting.vt = VT_I4;
    setting.lVal = wanted;
    if (SUCCEEDED(annotations->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), accessible_id_status,
                                           live_setting_property, setting))) {
      live_setting = wanted;
    } else {
      annotations_refused = true;
    }
  }

 private:
  HWND window;
  std::shared_ptr<BoardState> state;
  std::unique_ptr<Subclass> subclass;
  std::unique_ptr<MtaThread> apartment;
  AccessibleBoard last;  // the UI thread's copy of the last picture published
  IAccPropServices* annotations = nullptr;
  bool annotations_refused = false;
  LONG live_setting = 0;  // the status line's as annotated, 0 before
};

class InertBridge final : public AccessibilityBridge {
 public:
  void publish(const AccessibleBoard&) override {}
  std::vector<AccessibleRequest> take_requests() override { return {}; }
};

}  // namespace

std::unique_ptr<AccessibilityBridge> start_accessibility(void* native_window, std::function<void()> wake) {
  const auto window = static_cast<HWND>(native_window);
  if (window == nullptr || IsWindow(window) == FALSE) return std::make_unique<InertBridge>();
  return std::make_unique<MsaaBridge>(window, std::move(wake));
}
