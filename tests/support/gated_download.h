#pragma once
// A download that blocks until the test releases it, and a bounded wait for a
// condition: what the fetch tests use to hold a fetch pending and to see it
// end, without sleeps, so that they hold under ThreadSanitizer.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "feed/sheet_request.h"
#include "support/fixture_file.h"

namespace test_support {

// Whether `done` turns true within 10 s.
template <class Predicate>
bool eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The state is shared with every copy the worker makes, so it outlives the
// test if a worker does.
struct DownloadGate {
  std::promise<void> release_promise;
  std::shared_future<void> released = release_promise.get_future().share();
  std::atomic<int> downloads{0};
  std::atomic<int> copies{0};
  std::string sheet = read_fixture("rate_sheet_19.csv");
  void release() { release_promise.set_value(); }
};

// Every start of a fetch copies the source for its thread, synchronously on
// the calling thread; counting copies tells how many fetches were started.
struct GatedDownload {
  std::shared_ptr<DownloadGate> gate;
  std::shared_ptr<int> alive_token;  // expires once every copy is destroyed
  GatedDownload(std::shared_ptr<DownloadGate> g, std::shared_ptr<int> token)
      : gate(std::move(g)), alive_token(std::move(token)) {}
  GatedDownload(const GatedDownload& other) : gate(other.gate), alive_token(other.alive_token) {
    ++gate->copies;
  }
  GatedDownload(GatedDownload&&) noexcept = default;
  GatedDownload& operator=(const GatedDownload&) = delete;
  GatedDownload& operator=(GatedDownload&&) = delete;
  ~GatedDownload() = default;

  DownloadResult operator()() const {
    ++gate->downloads;
    gate->released.wait();
    return gate->sheet;
  }
};

}  // namespace test_support
