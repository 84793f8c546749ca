// Screen readers on Linux (Orca, and any other AT-SPI2 client) read and
// drive the board over the accessibility bus, a D-Bus bus of its own whose
// address the session bus's org.a11y.Bus service gives. The bridge connects
// to it, serves the latest picture of the board as AT-SPI2 objects and embeds
// their root in the registry's desktop with org.a11y.atspi.Socket.Embed.
//
// Objects: the application root (Accessible, Application) at
// /org/a11y/atspi/accessible/root, and each node of the picture at
// /org/a11y/atspi/accessible/<id> with Accessible and Component, Text on the
// nodes that show text, EditableText on the amount fields and Action on the
// buttons; /org/a11y/atspi/cache answers Cache.GetItems. Offsets are counted
// in characters, extents in screen pixels from the picture's screen origin
// and scale. Events (Event.Object StateChanged, PropertyChange, TextChanged,
// ChildrenChanged, BoundsChanged; Event.Window Activate/Deactivate;
// Event.Focus) come from comparing each newly published picture with the
// last. Controls are described by the labels that show their outcome
// (core/accessible_relations.h), as Description and DESCRIBED_BY.
// Embed waits for the registry as long as it takes (a registry paused at
// login answers in the end), is sent again when a registry announces itself
// (its Socket.Available signal, or the bus naming a new owner of
// org.a11y.atspi.Registry), and after an error reply is tried again a few
// times with a growing pause, which ends after about two minutes so that
// nothing wakes while no registry exists. The board is described and
// served whether or not a client listens: clients may read without
// listening to any event, and one that arrives finds the picture current.
//
// Threads: everything on the bus happens on the bridge's own thread, with
// sd-bus driven by poll(), which also watches a stop event and a "new
// picture" event. The UI thread only swaps in a new picture under a mutex and
// takes the queued requests, so it never waits on the bus. Getting onto the
// accessibility bus has a short time limit, so no bus, a missing
// accessibility bus or one that never answers leaves a bridge that serves
// nothing; no call is ever waited for, so closing only has to wake the
// thread. The thread sleeps until a client calls or a picture changes: no
// timer runs while nothing happens. The stop is looked at before each
// message too, so that a client that keeps the bus busy cannot hold the
// close.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "core/helper_thread.h"
#include "shell/accessibility.h"
#include "shell/accessibility_atspi_server.h"

namespace {

// ---- The bridge: the UI thread's side

class AtspiBridge final : public AccessibilityBridge {
 public:
  explicit AtspiBridge(std::function<void()> wake)
      : stop_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        picture_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (stop_event < 0 || picture_event < 0) return;
    server = std::make_unique<atspi::Server>(handoff, std::move(wake), stopping, stop_event, picture_event);
    auto started = start_helper_thread([this] {
      server->run();
      finished.store(true, std::memory_order_release);
    });
    // No thread: a bridge that serves nothing, as without a bus.
    if (started) thread = std::move(*started);
  }

  ~AtspiBridge() override {
    if (thread.joinable()) {
      stopping.store(true, std::memory_order_release);
      atspi::signal_event(stop_event);
      thread.join();
    }
    if (stop_event >= 0) ::close(stop_event);
    if (picture_event >= 0) ::close(picture_event);
  }

  // The server refers to members of this very object and the thread captured its address, so a
  // copy would share state it does not own.
  AtspiBridge(const AtspiBridge&) = delete;
  AtspiBridge& operator=(const AtspiBridge&) = delete;

  void publish(const AccessibleBoard& board) override {
    if (!thread.joinable() || finished.load(std::memory_order_acquire)) return;
    const bool same = published && *published == board;
    if (same && taken == taken_published) return;
    if (!same) published = std::make_shared<const AccessibleBoard>(board);
    taken_published = taken;
    {
      const std::lock_guard lock(handoff.mutex);
      handoff.latest = published;
      handoff.taken_before_latest = taken;
    }
    atspi::signal_event(picture_event);
  }

  [[nodiscard]] std::vector<AccessibleRequest> take_requests() override {
    std::vector<AccessibleRequest> requests;
    const std::lock_guard lock(handoff.mutex);
    // Swapping empties the shared list without copying requests under the lock, and makes room
    // again below the limit that request() checks.
    requests.swap(handoff.requests);
    // Read under the same lock as the swap, so this is the serial of the last request in the list
    // just taken. The next publish() passes it on with the picture drawn after those requests.
    taken = handoff.queued;
    return requests;
  }

 private:
  atspi::Handoff handoff;
  std::atomic<bool> finished{false};
  std::atomic<bool> stopping{false};
  int stop_event = -1;
  int picture_event = -1;
  std::unique_ptr<atspi::Server> server;
  // The UI thread's own.
  std::shared_ptr<const AccessibleBoard> published;
  // Used by the UI thread alone, so it needs no lock outside the handoff: take_requests() sets it
  // and publish() reads it.
  std::uint64_t taken = 0;
  std::uint64_t taken_published = 0;
  std::thread thread;
};

}  // namespace

// The window handle is not needed here: AT-SPI names objects by bus name and path, and the picture
// itself carries the screen origin. The result is never null; when events or the thread cannot be
// had, the caller gets a bridge that does nothing.
std::unique_ptr<AccessibilityBridge> start_accessibility(void* /*native_window*/,
                                                         std::function<void()> wake) {
  return std::make_unique<AtspiBridge>(std::move(wake));
}
