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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <objbase.h>
#include <ole2.h>
#include <oleacc.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/helper_thread.h"
#include "core/pasted_text.h"
#include "shell/accessibility.h"
#include "shell/utf16_win32.h"

namespace {

// A BSTR for `text`, or S_FALSE with none when there is no text to give.
HRESULT give_text(const std::string& text, BSTR* out) {
  if (text.empty()) return S_FALSE;
  const std::wstring wide = to_wide(text);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void set_child(VARIANT* out, AccessibleId id) {
  out->vt = VT_I4;
  out->lVal = static_cast<LONG>(id);
}

// The child id a VARIANT holds, or none when it holds no number.
std::optional<LONG> child_id(const VARIANT& child) {
  switch (child.vt) {
    case VT_I4:
      return child.lVal;
    case VT_INT:
      return child.intVal;
    case VT_I2:
      return child.iVal;
    case VT_EMPTY:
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
    if (board.window_active && !child_focused) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }
  if (s.focused) state |= STATE_SYSTEM_FOCUSED;
  if (s.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (!s.enabled) state |= STATE_SYSTEM_UNAVAILABLE;
  const bool fixed_text = node.role != AccessibleRole::text_field && node.role != AccessibleRole::button;
  if (s.read_only || fixed_text || (node.role == AccessibleRole::text_field && !s.editable)) {
    state |= STATE_SYSTEM_READONLY;
  }
  // An error in the status line is what must be heard at once.
  if (s.invalid && node.role == AccessibleRole::status) state |= STATE_SYSTEM_ALERT_HIGH;
  return state;
}

// A field's value is its text. Static text is heard by its name, which
// already holds what it shows; its text is given as the value only when the
// name does not carry it, so that nothing is read twice.
std::optional<std::string> msaa_value(const AccessibleNode& node) {
  if (node.role == AccessibleRole::text_field) return node.text;
  if (node.role == AccessibleRole::window || node.role == AccessibleRole::button) return std::nullopt;
  if (node.text.empty() || node.name.find(node.text) != std::string::npos) return std::nullopt;
  return node.text;
}

struct ScreenRect {
  LONG x = 0;
  LONG y = 0;
  LONG width = 0;
  LONG height = 0;
  [[nodiscard]] bool contains(LONG px, LONG py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// Window points to screen pixels; edges are rounded, not sizes, so that
// neighbours stay adjacent.
ScreenRect screen_rect(const PointRect& r, const AccessibleBoard& board) {
  const float s = board.points_to_pixels;
  const auto left = std::lround(r.x * s);
  const auto top = std::lround(r.y * s);
  const auto right = std::lround((r.x + r.width) * s);
  const auto bottom = std::lround((r.y + r.height) * s);
  return ScreenRect{static_cast<LONG>(board.screen_x + left), static_cast<LONG>(board.screen_y + top),
                    static_cast<LONG>(right - left), static_cast<LONG>(bottom - top)};
}

// What the COM objects share with the bridge. The picture is written once a
// frame and read by any number of client calls, each a short copy or
// lookup under the lock; the requests go the other way.
class BoardState {
 public:
  explicit BoardState(std::function<void()> wake_loop) : wake(std::move(wake_loop)) {}

  // Copied outside the lock and swapped in, so that neither side holds the
  // other up for longer than a swap.
  void replace_picture(const AccessibleBoard& board) {
    AccessibleBoard copy = board;
    {
      const std::lock_guard lock(picture_mutex);
      std::swap(picture, copy);
    }
  }

  // Runs `read` on the latest picture under the lock; fails when closed.
  template <typename Read>
  HRESULT read(Read&& read_picture) const {
    const std::lock_guard lock(picture_mutex);
    if (closed) return CO_E_OBJNOTCONNECTED;
    return read_picture(picture);
  }

  void request(AccessibleRequest request) {
    // The wake is called under the lock so that close() cannot finish while
    // one runs: after it the loop that `wake` reaches may be gone.
    const std::lock_guard lock(request_mutex);
    if (requests_closed) return;
    requests.push_back(std::move(request));
    if (wake) wake();
  }

  std::vector<AccessibleRequest> take_requests() {
    const std::lock_guard lock(request_mutex);
    return std::exchange(requests, {});
  }

  // The first client to ask for the object makes the loop publish again,
  // in case it skipped the picture while nobody listened.
  void client_asked() {
    if (!asked.exchange(true)) {
      const std::lock_guard lock(request_mutex);
      if (!requests_closed && wake) wake();
    }
  }

  [[nodiscard]] bool was_asked() const { return asked.load(); }

  void close() {
    {
      const std::lock_guard lock(picture_mutex);
      closed = true;
      picture = {};
    }
    const std::lock_guard lock(request_mutex);
    requests_closed = true;
  }

 private:
  mutable std::mutex picture_mutex;
  AccessibleBoard picture;
  bool closed = false;

  std::mutex request_mutex;
  std::vector<AccessibleRequest> requests;
  bool requests_closed = false;
  std::function<void()> wake;

  std::atomic<bool> asked{false};
};

// The client area's object. Its children are simple elements: the nodes
// whose parent is the window, named by their ids. Those ids are not 1 to
// the child count, so the object also enumerates its children
// (IEnumVARIANT), which AccessibleChildren, and so NVDA, asks for first.
class BoardAccessible final : public IAccessible, public IOleWindow, public IEnumVARIANT {
 public:
  // The object reads only the picture, under its lock, and holds nothing
  // bound to an apartment: the free-threaded marshaler lets callers in this
  // process call it directly from any apartment, while other processes get
  // the standard proxy of the apartment that hands it out.
  BoardAccessible(HWND client_window, std::shared_ptr<BoardState> shared)
      : window(client_window), state(std::move(shared)) {
    if (FAILED(CoCreateFreeThreadedMarshaler(static_cast<IAccessible*>(this), &marshaler)))
      marshaler = nullptr;
  }
  BoardAccessible(const BoardAccessible&) = delete;
  BoardAccessible& operator=(const BoardAccessible&) = delete;

  // IUnknown. Interface ids come from __uuidof: MinGW's liboleacc.a also
  // exports IID_IAccessible, as a function thunk, which the linker may pick
  // over libuuid's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
        IsEqualIID(iid, __uuidof(IAccessible))) {
      *out = static_cast<IAccessible*>(this);
    } else if (IsEqualIID(iid, __uuidof(IOleWindow))) {
      *out = static_cast<IOleWindow*>(this);
    } else if (IsEqualIID(iid, __uuidof(IEnumVARIANT))) {
      *out = static_cast<IEnumVARIANT*>(this);
    } else if (IsEqualIID(iid, __uuidof(IMarshal)) && marshaler != nullptr) {
      return marshaler->QueryInterface(iid, out);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: clients call IAccessible through its vtable; no type
  // information is offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IOleWindow, which WindowFromAccessibleObject looks for.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
    if (out == nullptr) return E_POINTER;
    *out = window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IEnumVARIANT: the children's ids in reading order, from a cursor of
  // this object's own, as the system's own objects keep theirs.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (items == nullptr) return E_POINTER;
    ULONG given = 0;
    const HRESULT result = state->read([&](const AccessibleBoard& board) {
      const std::vector<AccessibleId> children = children_of(board);
      const std::lock_guard lock(cursor_mutex);
      while (given < count && cursor < children.size()) {
        VariantInit(&items[given]);
        set_child(&items[given], children[cursor]);
        ++given;
        ++cursor;
      }
      return given == count ? S_OK : S_FALSE;
    });
    if (fetched != nullptr) *fetched = given;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    return state->read([&](const AccessibleBoard& board) {
      const std::size_t children = children_of(board).size();
      const std::lock_guard lock(cursor_mutex);
      cursor = std::min<std::size_t>(cursor + count, children);
      return cursor < children || count == 0 ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    const std::lock_guard lock(cursor_mutex);
    cursor = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (out == nullptr) return E_POINTER;
    auto* copy = new BoardAccessible(window, state);
    {
      const std::lock_guard lock(cursor_mutex);
      copy->cursor = cursor;
    }
    *out = static_cast<IEnumVARIANT*>(copy);
    return S_OK;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The system's object for the window frame, made here rather than asked
    // of the window, which would wait on the UI thread.
    return CreateStdAccessibleObject(window, OBJID_WINDOW, __uuidof(IDispatch),
                                     reinterpret_cast<void**>(out));
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return state->read([&](const AccessibleBoard& board) {
      *count = static_cast<long>(std::count_if(board.nodes.begin(), board.nodes.end(),
                                               [](const AccessibleNode& n) { return is_child(n); }));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Every child is a simple element: S_FALSE tells the client to ask this
    // object with the child's id.
    return with_node(child, [](const AccessibleNode& node, const AccessibleBoard&) {
      return node.role == AccessibleRole::window ? E_INVALIDARG : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return with_node(
        child, [&](const AccessibleNode& node, const AccessibleBoard&) { return give_text(node.name, out); });
  }

  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      const std::optional<std::string> value = msaa_value(node);
      if (!value) return DISP_E_MEMBERNOTFOUND;
      // An empty field has the empty string as its value, not none.
      if (value->empty()) {
        *out = SysAllocString(L"");
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
      }
      return give_text(*value, out);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return no_text(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return no_text(child, out); }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return no_text(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (file != nullptr) *file = nullptr;
    if (topic != nullptr) *topic = 0;
    return with_node(child, [](const AccessibleNode&, const AccessibleBoard&) { return S_FALSE; });
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      out->vt = VT_I4;
      out->lVal = msaa_role(node.role);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return with_node(child, [&](const AccessibleNode& node, const AccessibleBoard& board) {
      out->vt = VT_I4;
      out->lVal = msaa_state(node, board);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return state->read([&](const AccessibleBoard& board) {
      for (const AccessibleNode& node : board.nodes) {
        if (is_child(node) && node.states.focused) {
          set_child(out, node.id);
          return S_OK;
        }
      }
      if (!board.window_active) return S_FALSE;
      set_child(out, CHILDID_SELF);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      if (node.role != AccessibleRole::button) return S_FALSE;
      *out = SysAllocString(L"按下");
      return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    });
  }

  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    std::optional<AccessibleRequest> request;
    const HRESULT result = with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      if ((flags & SELFLAG_TAKEFOCUS) == 0 || !node.states.focusable || !node.states.enabled) return S_FALSE;
      request = AccessibleRequest{AccessibleRequest::Kind::focus, node.id, {}};
      return S_OK;
    });
    if (request) state->request(std::move(*request));
    return result;
  }

  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height, VARIANT child) override {
    if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *x = *y = *width = *height = 0;
    return with_node(child, [&](const AccessibleNode& node, const AccessibleBoard& board) {
      const ScreenRect r = screen_rect(node.bounds, board);
      *x = r.x;
      *y = r.y;
      *width = r.width;
      *height = r.height;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    const std::optional<LONG> from = child_id(start);
    if (!from) return E_INVALIDARG;
    return state->read([&](const AccessibleBoard& board) {
      const std::vector<AccessibleId> children = children_of(board);
      if (*from == CHILDID_SELF) {
        // Beyond the client area is the system's frame object's business.
        if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD) return S_FALSE;
        if (children.empty()) return S_FALSE;
        set_child(out, direction == NAVDIR_FIRSTCHILD ? children.front() : children.back());
        return S_OK;
      }
      const auto at = std::find(children.begin(), children.end(), static_cast<AccessibleId>(*from));
      if (at == children.end()) return E_INVALIDARG;
      switch (direction) {
        case NAVDIR_NEXT:
        case NAVDIR_DOWN:
        case NAVDIR_RIGHT:
          if (at + 1 == children.end()) return S_FALSE;
          set_child(out, *(at + 1));
          return S_OK;
        case NAVDIR_PREVIOUS:
        case NAVDIR_UP:
        case NAVDIR_LEFT:
          if (at == children.begin()) return S_FALSE;
          set_child(out, *(at - 1));
          return S_OK;
        default:
          return E_INVALIDARG;  // simple elements have no children
      }
    });
  }

  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return state->read([&](const AccessibleBoard& board) {
      const AccessibleNode* window_node = find_window(board);
      if (window_node == nullptr || !screen_rect(window_node->bounds, board).contains(x, y)) return S_FALSE;
      // The smallest node under the point: the control rather than a row
      // band around it.
      const AccessibleNode* hit = nullptr;
      long long hit_area = 0;
      for (const AccessibleNode& node : board.nodes) {
        if (!is_child(node)) continue;
        const ScreenRect r = screen_rect(node.bounds, board);
        const long long area = static_cast<long long>(r.width) * r.height;
        if (r.contains(x, y) && (hit == nullptr || area < hit_area)) {
          hit = &node;
          hit_area = area;
        }
      }
      set_child(out, hit != nullptr ? hit->id : CHILDID_SELF);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    std::optional<AccessibleRequest> request;
    const HRESULT result = with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      if (node.role != AccessibleRole::button) return DISP_E_MEMBERNOTFOUND;
      if (!node.states.enabled) return E_FAIL;
      request = AccessibleRequest{AccessibleRequest::Kind::press, node.id, {}};
      return S_OK;
    });
    if (request) state->request(std::move(*request));
    return result;
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    std::optional<AccessibleRequest> request;
    const HRESULT result = with_node(child, [&](const AccessibleNode& node, const AccessibleBoard&) {
      if (node.role != AccessibleRole::text_field) return DISP_E_MEMBERNOTFOUND;
      if (!node.states.editable || node.states.read_only || !node.states.enabled) return E_ACCESSDENIED;
      // What pasting the text would leave: no control character comes in this way.
      request =
          AccessibleRequest{AccessibleRequest::Kind::set_text, node.id, single_line_paste(to_utf8(value))};
      return S_OK;
    });
    if (request) state->request(std::move(*request));
    return result;
  }

 private:
  ~BoardAccessible() {
    if (marshaler != nullptr) marshaler->Release();
  }

  static bool is_child(const AccessibleNode& node) {
    return node.role != AccessibleRole::window && node.parent == accessible_id_window;
  }

  static std::vector<AccessibleId> children_of(const AccessibleBoard& board) {
    std::vector<AccessibleId> children;
    for (const AccessibleNode& node : board.nodes) {
      if (is_child(node)) children.push_back(node.id);
    }
    return children;
  }

  static const AccessibleNode* find_window(const AccessibleBoard& board) {
    return find_node(board, accessible_id_window);
  }

  // Runs `use` on the node `child` names, under the picture's lock:
  // CHILDID_SELF is the window, any other id a child of it.
  template <typename Use>
  HRESULT with_node(const VARIANT& child, Use&& use) const {
    const std::optional<LONG> id = child_id(child);
    if (!id || *id < 0) return E_INVALIDARG;
    return state->read([&](const AccessibleBoard& board) -> HRESULT {
      if (*id == CHILDID_SELF) {
        if (const AccessibleNode* node = find_window(board)) return use(*node, board);
        // Before the first picture the client area is an empty window.
        AccessibleNode empty;
        empty.id = accessible_id_window;
        empty.role = AccessibleRole::window;
        return use(empty, board);
      }
      const AccessibleNode* node = find_node(board, static_cast<AccessibleId>(*id));
      if (node == nullptr || !is_child(*node)) return E_INVALIDARG;
      return use(*node, board);
    });
  }

  HRESULT no_text(const VARIANT& child, BSTR* out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return with_node(child, [](const AccessibleNode&, const AccessibleBoard&) { return S_FALSE; });
  }

  std::atomic<ULONG> references{1};
  HWND window;
  std::shared_ptr<BoardState> state;
  std::mutex cursor_mutex;
  std::size_t cursor = 0;         // the enumeration's next child
  IUnknown* marshaler = nullptr;  // the free-threaded marshaler, aggregated
};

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

// The adapter's thread in the multithreaded apartment, which runs the COM
// calls whose apartment matters (handing the object out, disconnecting it)
// while the UI thread waits: each is short and needs nothing of the UI
// thread.
class MtaThread {
 public:
  MtaThread() {
    // No thread, no screen reader: the bridge then does nothing.
    auto thread = start_helper_thread([this] { run(); });
    if (!thread) return;
    worker = std::move(*thread);
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return started; });
  }

  MtaThread(const MtaThread&) = delete;
  MtaThread& operator=(const MtaThread&) = delete;

  ~MtaThread() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  [[nodiscard]] bool ready() const { return in_apartment; }

  // Runs `job` on the thread and returns when it has run.
  void run(const std::function<void()>& job) {
    std::unique_lock lock(mutex);
    pending = &job;
    finished = false;
    changed.notify_all();
    changed.wait(lock, [this] { return finished; });
  }

 private:
  void run() {
    const bool joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    std::unique_lock lock(mutex);
    started = true;
    in_apartment = joined;
    changed.notify_all();
    if (!joined) return;
    for (;;) {
      changed.wait(lock, [this] { return stopping || pending != nullptr; });
      if (pending == nullptr) break;
      const std::function<void()>* job = std::exchange(pending, nullptr);
      lock.unlock();
      (*job)();
      lock.lock();
      finished = true;
      changed.notify_all();
    }
    lock.unlock();
    CoUninitialize();
  }

  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void()>* pending = nullptr;
  bool finished = false;
  bool started = false;
  bool in_apartment = false;
  bool stopping = false;
  std::thread worker;
};

// The subclass's own data, found through a window property, since the
// window's user pointer is GLFW's.
constexpr const wchar_t* subclass_property = L"TessavoAccessibility";

struct Subclass {
  HWND window = nullptr;
  WNDPROC previous = nullptr;
  std::shared_ptr<BoardState> state;
  IAccessible* root = nullptr;
  MtaThread* apartment = nullptr;
  bool hooked = false;
};

LRESULT CALLBACK accessible_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Puts the previous procedure back, unless another subclass has since been
// put over this one, which would then call a procedure that is gone.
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
    subclass->state->client_asked();
    LRESULT handed_out = 0;
    subclass->apartment->run(
        [&] { handed_out = LresultFromObject(__uuidof(IAccessible), wparam, subclass->root); });
    return handed_out;
  }
  if (message == WM_NCDESTROY) unhook(*subclass);
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

DWORD win_event(AccessibleEventKind kind) {
  switch (kind) {
    case AccessibleEventKind::focus_moved:
      return EVENT_OBJECT_FOCUS;
    case AccessibleEventKind::name_changed:
      return EVENT_OBJECT_NAMECHANGE;
    case AccessibleEventKind::text_changed:
      return EVENT_OBJECT_VALUECHANGE;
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

class MsaaBridge final : public AccessibilityBridge {
 public:
  MsaaBridge(HWND client_window, std::function<void()> wake)
      : window(client_window), state(std::make_shared<BoardState>(std::move(wake))) {
    apartment = std::make_unique<MtaThread>();
    if (!apartment->ready()) return;
    subclass = std::make_unique<Subclass>();
    subclass->window = window;
    subclass->state = state;
    subclass->root = new BoardAccessible(window, state);
    subclass->apartment = apartment.get();
    SetPropW(window, subclass_property, subclass.get());
    const LONG_PTR previous =
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&accessible_window_proc));
    if (previous == 0) {
      RemovePropW(window, subclass_property);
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
      if (!unhook(*subclass)) (void)subclass.release();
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
      const DWORD kind = win_event(event.kind);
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

  [[nodiscard]] bool active() const override {
    if (!subclass || !subclass->hooked) return false;
    return state->was_asked() || IsWinEventHookInstalled(EVENT_OBJECT_FOCUS) != FALSE;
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
  [[nodiscard]] bool active() const override { return false; }
};

}  // namespace

std::unique_ptr<AccessibilityBridge> start_accessibility(void* native_window, std::function<void()> wake) {
  const auto window = static_cast<HWND>(native_window);
  if (window == nullptr || IsWindow(window) == FALSE) return std::make_unique<InertBridge>();
  return std::make_unique<MsaaBridge>(window, std::move(wake));
}
