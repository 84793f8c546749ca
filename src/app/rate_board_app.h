#pragma once
// The one application object: all state of the interface and of the fetch in
// flight. The shell calls prepare_frame and update once per frame on the main
// thread; the fetch thread shares nothing with it but the future of its
// outcome.
//
// The controls of the board receive this object and read or write its fields.
// The fetch's environment is only named here, so that what the controls
// include stays free of feed and network types.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/accessible_frame.h"
#include "core/copy_confirmation.h"
#include "core/frame_context.h"
#include "core/rates.h"

struct AppEnvironment;
class FontStep;

class RateBoardApp final : public FrameApp {
 public:
  // The program's own environment: the real download and the fixed font paths.
  RateBoardApp();
  explicit RateBoardApp(AppEnvironment env);
  ~RateBoardApp() override;
  RateBoardApp(const RateBoardApp&) = delete;
  RateBoardApp& operator=(const RateBoardApp&) = delete;

  // Starts a fetch unless one is pending: clears the error and keeps the
  // future of the new fetch's outcome.
  void start_fetch();

  // Takes over a finished outcome, which ends the fetch, or asks for a frame
  // within 100 ms while one is awaited.
  void hand_off_outcome(FrameContext& ctx);

  // A fetch is pending: started, and its outcome not taken over yet.
  [[nodiscard]] bool loading() const { return fetch_rx.valid(); }

  bool prepare_frame(FrameContext& ctx) override;
  void update(FrameContext& ctx) override;
  void receive_accessible_requests(std::vector<AccessibleRequest> requests) override;
  [[nodiscard]] AccessibleBoard& accessible_picture() override { return accessible.picture(); }
  // Lets the first fetch load the HTTP library (see the constructor).
  void first_frame_shown() override;

  std::future<FetchOutcome> fetch_rx;  // valid while a fetch is pending
  std::optional<RateSnapshot> snapshot;
  std::optional<std::string> error;
  std::optional<LastCopy> last_copy;
  std::unordered_map<std::string, std::string> amounts;
  // What the board's controls describe for screen readers each frame, and
  // the requests of screen readers they perform.
  AccessibleFrame accessible;

  // The font step (app/fonts.h) owns the fonts and the scale they are
  // drawn at; the application only asks it.
  [[nodiscard]] const FontStep& fonts() const { return *font_step; }
  // The font step has run, whether or not a Chinese font was found.
  [[nodiscard]] bool fonts_installed() const;

 private:
  std::unique_ptr<const AppEnvironment> environment;
  std::unique_ptr<FontStep> font_step;
};
