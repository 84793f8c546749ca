// What serving screen readers costs, measured by hand (not a test: it asserts
// nothing). In-process: publishing a picture of the board's size, changed and
// unchanged, and one name read. From another process, against the
// accessibility probe next to this exe: one name read, one whole-tree read
// as a reader makes when it enters the window, and the probe's CPU time over
// ten idle seconds with no client and with a client attached and hooked to
// every event.
//   wine tessavo_accessibility_figures.exe

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <oleacc.h>
#include <vector>

#include "accessibility_probe_board.h"
#include "msaa_client.h"
#include "shell/accessibility.h"

namespace {

double now_us() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double cpu_seconds(HANDLE process) {
  FILETIME created;
  FILETIME ended;
  FILETIME kernel;
  FILETIME user;
  GetProcessTimes(process, &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// A picture of the board's size: the window, heading, subtitle, three rows
// of four, the status and refresh.
AccessibleBoard board_sized_picture() {
  AccessibleBoard board;
  const auto add = [&](AccessibleId id, AccessibleRole role, const char* name, const char* text) {
    AccessibleNode node;
    node.id = id;
    node.parent = id == accessible_id_window ? 0 : accessible_id_window;
    node.role = role;
    node.name = name;
    node.text = text;
    node.bounds = {10, 10, 100, 20};
    board.nodes.push_back(node);
  };
  add(accessible_id_window, AccessibleRole::window, "Tessavo", "");
  add(accessible_id_heading, AccessibleRole::heading, "Tessavo", "Tessavo");
  add(accessible_id_subtitle, AccessibleRole::label, "左欄輸入外幣金額，右欄顯示台幣換算", "");
  for (std::uint32_t row = 0; row < 3; ++row) {
    add(accessible_id_row_part(row, RowPart::label), AccessibleRole::label, "美元 USD 匯率 31.8450",
        "31.8450");
    add(accessible_id_row_part(row, RowPart::amount), AccessibleRole::text_field, "美元 USD 金額", "100");
    add(accessible_id_row_part(row, RowPart::result), AccessibleRole::label, "美元 USD 換算結果 NT$ 3,185",
        "NT$ 3,185");
    add(accessible_id_row_part(row, RowPart::copy), AccessibleRole::button, "複製 美元 USD", "複製");
  }
  add(accessible_id_status, AccessibleRole::status, "更新時間：2026/12/21 14:05:00", "");
  add(accessible_id_refresh, AccessibleRole::button, "重新整理", "重新整理");
  return board;
}

void in_process() {
  const HWND window = CreateWindowExW(0, L"STATIC", L"figures", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  {
    const std::unique_ptr<AccessibilityBridge> bridge = start_accessibility(window, [] {});
    AccessibleBoard board = board_sized_picture();
    constexpr int rounds = 10000;
    double start = now_us();
    for (int i = 0; i < rounds; ++i) {
      board.nodes[6].text = (i % 2 == 0) ? "NT$ 3,185" : "NT$ 3,186";
      bridge->publish(board);
    }
    std::printf("publish, one text changed:   %8.2f us\n", (now_us() - start) / rounds);
    start = now_us();
    for (int i = 0; i < rounds; ++i) bridge->publish(board);
    std::printf("publish, nothing changed:    %8.2f us\n", (now_us() - start) / rounds);

    IAccessible* root = nullptr;
    AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                               reinterpret_cast<void**>(&root));
    if (root != nullptr) {
      start = now_us();
      for (int i = 0; i < rounds * 10; ++i) {
        BSTR name = nullptr;
        root->get_accName(child(static_cast<LONG>(accessible_id_row_part(1, RowPart::result))), &name);
        SysFreeString(name);
      }
      std::printf("get_accName in-process:      %8.2f us\n", (now_us() - start) / (rounds * 10));
      root->Release();
    }
  }
  DestroyWindow(window);
}

struct Probe {
  PROCESS_INFORMATION process{};
  HWND window = nullptr;

  Probe() {
    if (!start_program(beside_this_exe(L"tessavo_accessibility_probe.exe"), process)) return;
    window = wait_for_window(probe::window_title, std::chrono::seconds(20));
    Sleep(1000);  // past its start
  }
  ~Probe() {
    if (process.hProcess != nullptr) close_program(process, window);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // The probe's CPU time over `seconds` while this thread keeps taking the
  // events a hook delivers.
  [[nodiscard]] double idle_cpu(int seconds) const {
    const double before = cpu_seconds(process.hProcess);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < end) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) DispatchMessageW(&message);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    return cpu_seconds(process.hProcess) - before;
  }
};

void CALLBACK ignore_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}

void across_processes() {
  {
    const Probe probe;
    if (probe.window == nullptr) {
      std::printf("the probe did not start\n");
      return;
    }
    std::printf("probe CPU, 10 s idle, no client:        %6.3f s\n", probe.idle_cpu(10));
  }
  const Probe probe;
  IAccessible* root = nullptr;
  AccessibleObjectFromWindow(probe.window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                             reinterpret_cast<void**>(&root));
  if (root == nullptr) return;
  DWORD process_id = 0;
  GetWindowThreadProcessId(probe.window, &process_id);
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, ignore_event, process_id, 0, WINEVENT_OUTOFCONTEXT);

  constexpr int reads = 500;
  double start = now_us();
  for (int i = 0; i < reads; ++i) {
    BSTR name = nullptr;
    root->get_accName(child(static_cast<LONG>(accessible_id_row_part(i % 3, RowPart::result))), &name);
    SysFreeString(name);
  }
  std::printf("get_accName from another process:    %8.1f us\n", (now_us() - start) / reads);

  // What a reader does on entering the window: list the children, then ask
  // each for its name, role, state, value and location.
  constexpr int tree_reads = 20;
  start = now_us();
  for (int i = 0; i < tree_reads; ++i) {
    std::vector<VARIANT> children(32);
    LONG count = 0;
    AccessibleChildren(root, 0, static_cast<LONG>(children.size()), children.data(), &count);
    for (LONG c = 0; c < count; ++c) {
      BSTR text = nullptr;
      root->get_accName(children[c], &text);
      SysFreeString(text);
      text = nullptr;
      root->get_accValue(children[c], &text);
      SysFreeString(text);
      VARIANT out;
      VariantInit(&out);
      root->get_accRole(children[c], &out);
      root->get_accState(children[c], &out);
      long x = 0, y = 0, w = 0, h = 0;
      root->accLocation(&x, &y, &w, &h, children[c]);
    }
  }
  std::printf("whole tree (16 nodes x 5 reads):     %8.1f ms\n", (now_us() - start) / tree_reads / 1000);
  std::printf("probe CPU, 10 s idle, client hooked: %8.3f s\n", probe.idle_cpu(10));
  if (hook != nullptr) UnhookWinEvent(hook);
  root->Release();
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  in_process();
  across_processes();
  CoUninitialize();
  return 0;
}
