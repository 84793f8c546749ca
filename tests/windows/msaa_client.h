#pragma once
// What the MSAA tests and figures do as a screen reader in another process
// does: start the program that serves the tree and find its window, read the
// nodes under its client object, and take the messages that carry a hook's
// events. Wide strings are the UTF-16 that MSAA speaks.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <oleacc.h>
#include <string>
#include <string_view>
#include <wrl/client.h>

#include "core/accessible_board.h"

inline std::wstring wide(std::string_view utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

inline std::string narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

inline VARIANT child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// The text of a BSTR the caller owns, which it frees.
inline std::wstring take(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

constexpr LONG id(std::uint32_t row, RowPart part) {
  return static_cast<LONG>(accessible_id_row_part(row, part));
}

// Pumps this thread's messages (a hook's events arrive as messages) until
// `done` or `limit` passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) DispatchMessageW(&message);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// `name` in the directory of this exe.
inline std::wstring beside_this_exe(std::wstring_view name) {
  wchar_t own_path[MAX_PATH];
  GetModuleFileNameW(nullptr, own_path, MAX_PATH);
  const std::wstring path(own_path);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + std::wstring(name);
}

// Starts the exe at `path`; false when it could not be started.
inline bool start_program(const std::wstring& path, PROCESS_INFORMATION& started) {
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started) != FALSE;
}

// The top-level window titled `title` once it shows, else null after `limit`.
inline HWND wait_for_window(const wchar_t* title, std::chrono::seconds limit = std::chrono::seconds(10)) {
  HWND window = nullptr;
  pump_until([&] { return (window = FindWindowW(nullptr, title)) != nullptr; }, limit);
  return window;
}

// Asks a started program to close through its window (when it showed one),
// ends it when it has not after 10 s, and returns its exit status: 2 when it
// had to be ended.
inline DWORD close_program(PROCESS_INFORMATION& program, HWND window) {
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(program.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(program.hProcess, 2);
  DWORD status = 1;
  GetExitCodeProcess(program.hProcess, &status);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return status;
}

// A reader's questions about the nodes under `root`, a window's client
// object, by child id. A failed read answers "<failed>", "<none>" or -1, so
// that an assertion shows it.
class ClientReader {
 public:
  [[nodiscard]] std::wstring name(LONG node) const {
    BSTR text = nullptr;
    return SUCCEEDED(root->get_accName(child(node), &text)) ? take(text) : L"<failed>";
  }

  [[nodiscard]] std::wstring value(LONG node) const {
    BSTR text = nullptr;
    return root->get_accValue(child(node), &text) == S_OK ? take(text) : L"<none>";
  }

  [[nodiscard]] LONG number(HRESULT (IAccessible::*get)(VARIANT, VARIANT*), LONG node) const {
    VARIANT out;
    VariantInit(&out);
    if (FAILED((root.Get()->*get)(child(node), &out)) || out.vt != VT_I4) return -1;
    return out.lVal;
  }
  [[nodiscard]] LONG role(LONG node) const { return number(&IAccessible::get_accRole, node); }
  [[nodiscard]] LONG state(LONG node) const { return number(&IAccessible::get_accState, node); }

  Microsoft::WRL::ComPtr<IAccessible> root;
};

// A key as the keyboard sends it to `window`: the scan code is what GLFW
// reads.
inline void press_key(HWND window, UINT key) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(window, WM_KEYDOWN, key, scan | 1);
  PostMessageW(window, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
}
