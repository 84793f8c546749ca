#pragma once
// The one application object: all state of the interface and of the fetch in
// flight. The shell calls prepare_frame and update once per frame on the main
// thread; the fetch thread shares nothing with it but the outcome channel.

#include <optional>
#include <string>
#include <unordered_map>

#include "app/cjk_font.h"
#include "core/copy_confirmation.h"
#include "core/frame_context.h"
#include "core/rates.h"
#include "feed/fetch_worker.h"
#include "feed/outcome_channel.h"

// The outside world the application reaches; tests replace the parts.
struct AppEnvironment {
  FetchSource fetch;
  FontSearch fonts = default_font_search();
};

class RateBoardApp final : public FrameApp {
 public:
  explicit RateBoardApp(AppEnvironment env = {});

  // Starts a fetch unless one is in flight: sets loading, clears the error and
  // keeps the new channel's receiving end.
  void start_fetch();

  // Takes over a finished outcome, or asks for a frame within 100 ms while one
  // is awaited.
  void hand_off_outcome(FrameContext& ctx);

  bool prepare_frame(FrameContext& ctx) override;
  void update(FrameContext& ctx) override;

  std::optional<OutcomeReceiver> fetch_rx;
  std::optional<RateSnapshot> snapshot;
  std::optional<std::string> error;
  std::optional<LastCopy> last_copy;
  std::unordered_map<std::string, std::string> amounts;
  bool loading = false;
  bool fonts_installed = false;

 private:
  AppEnvironment environment;
};
