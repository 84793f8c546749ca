// The hold on the HTTP library's load (sheet_request.h): a flag under a lock,
// and the first request's fetch thread waiting on it.

#include <condition_variable>
#include <mutex>

#include "feed/http_library.h"
#include "feed/sheet_request.h"

namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
};

// Never destroyed: a fetch thread may still wait on it while the process
// exits.
Gate& gate() {
  static Gate* const shared = new Gate;
  return *shared;
}

}  // namespace

void hold_http_library() {
  Gate& g = gate();
  const std::scoped_lock hold(g.lock);
  g.held = true;
}

void release_http_library() {
  Gate& g = gate();
  {
    const std::scoped_lock hold(g.lock);
    g.held = false;
  }
  g.released.notify_all();
}

void wait_while_http_library_held() {
  Gate& g = gate();
  std::unique_lock hold(g.lock);
  g.released.wait(hold, [&g] { return !g.held; });
}
