#pragma once
// Where the MSAA adapter's object is handed out: a thread of its own in the
// multithreaded apartment, and the subclass of the window that answers
// WM_GETOBJECT through it.

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <oleacc.h>
#include <thread>
#include <utility>

#include "core/helper_thread.h"
#include "shell/accessibility_msaa_state_win32.h"

namespace msaa {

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
inline constexpr const wchar_t* subclass_property = L"TessavoAccessibility";

struct Subclass {
  HWND window = nullptr;
  WNDPROC previous = nullptr;
  std::shared_ptr<BoardState> state;
  IAccessible* root = nullptr;
  MtaThread* apartment = nullptr;
  bool hooked = false;
};

// Hands out the subclass's root object for the client area; everything else
// goes on to the previous procedure.
LRESULT CALLBACK accessible_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Puts the previous procedure back; false when another subclass has since
// been put over this one, which then still calls it.
bool unhook(Subclass& subclass);

}  // namespace msaa
