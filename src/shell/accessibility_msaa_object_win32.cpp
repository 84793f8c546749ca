// The client area's object: IAccessible with its children as simple
// elements, IEnumVARIANT over them, and IOleWindow.

#include "shell/accessibility_msaa_object_win32.h"

#include <atomic>
#include <mutex>
#include <objbase.h>
#include <ole2.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pasted_text.h"
#include "shell/accessibility_msaa_nodes_win32.h"
#include "shell/utf16_win32.h"

namespace msaa {

namespace {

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
      const PixelRect r = screen_pixels(board, node.bounds);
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
      if (window_node == nullptr || !screen_pixels(board, window_node->bounds).contains(x, y)) return S_FALSE;
      // The smallest node under the point: the control rather than a row
      // band around it.
      const AccessibleNode* hit = nullptr;
      long long hit_area = 0;
      for (const AccessibleNode& node : board.nodes) {
        if (!is_child(node)) continue;
        const PixelRect r = screen_pixels(board, node.bounds);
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

}  // namespace

IAccessible* new_board_accessible(HWND client_window, std::shared_ptr<BoardState> state) {
  return new BoardAccessible(client_window, std::move(state));
}

}  // namespace msaa
