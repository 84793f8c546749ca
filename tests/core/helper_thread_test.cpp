#include "core/helper_thread.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

// From tests/support/refuse_thread.cpp, linked in: it stands in for
// pthread_create and refuses the call REFUSE_THREAD_AT names.
extern "C" long refuse_thread_calls();

namespace {

void refuse_next_thread() {
  ::setenv("REFUSE_THREAD_AT", std::to_string(refuse_thread_calls() + 1).c_str(), 1);
}

TEST(StartHelperThread, ARefusedThreadIsNoThreadAndItsBodyNeverRuns) {
  refuse_next_thread();
  std::atomic<bool> refused_body_ran{false};
  const auto refused = start_helper_thread([&] { refused_body_ran = true; });
  EXPECT_FALSE(refused.has_value());

  // The next one is let through, and runs a move-only body.
  std::atomic<int> seen{0};
  auto started = start_helper_thread([&seen, value = std::make_unique<int>(7)] { seen = *value; });
  ASSERT_TRUE(started.has_value());
  started->join();
  EXPECT_EQ(seen, 7);
  EXPECT_FALSE(refused_body_ran);
}

}  // namespace
