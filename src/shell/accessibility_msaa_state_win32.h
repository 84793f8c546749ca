#pragma once
// What the MSAA adapter's COM object and its bridge share: the latest
// picture and the requests, each under its own lock.

#include <windows.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/accessible_board.h"

namespace msaa {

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
};

}  // namespace msaa
