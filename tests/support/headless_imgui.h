#pragma once
// Runs the board in a Dear ImGui context without a window: the application's
// own font step, a 620 x 360 display, one frame per run_frame(), and scripted
// mouse, text and key input fed to the toolkit's input queue the way the GLFW
// back end feeds it. A renderer without a GPU takes the toolkit's texture
// requests and counts them. Tests find widgets by their ImGui identifier and
// read back the glyphs that were drawn, so they check the board by what it
// shows.
//
// Only one HeadlessBoard may exist at a time (Dear ImGui has one current
// context).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_environment.h"
#include "app/rate_board_app.h"
#include "support/fake_frame_context.h"

// The downloads the board's fetches make: each answers with the current
// answer (the fixture sheet at first), and while held, waits for release().
// Shared with the detached fetch threads, which may outlive the test.
class ScriptedDownload {
 public:
  ScriptedDownload();  // answers with tests/data/rate_sheet_19.csv
  explicit ScriptedDownload(DownloadResult first_answer);
  ~ScriptedDownload();  // releases any download still held
  ScriptedDownload(const ScriptedDownload&) = delete;
  ScriptedDownload& operator=(const ScriptedDownload&) = delete;

  void answer(DownloadResult result);
  void hold();
  void release();
  // Downloads begun, counted on the fetch threads.
  [[nodiscard]] int started() const;
  // Copies made of the source's download. Each fetch start copies it for its
  // thread on the thread that starts it, so a press that starts a fetch has
  // added one copy when it returns, and a press that starts none has added
  // none, with no wait for the fetch thread.
  [[nodiscard]] int copies() const;

  // A fetch source that downloads through this script and reads a fixed wall
  // clock: 2024-05-01 04:34:56 UTC, shown as "2024-05-01 12:34:56".
  [[nodiscard]] FetchSource source() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    DownloadResult answer;
    int started = 0;
    std::atomic<int> copies{0};
  };
  struct Download;
  std::shared_ptr<State> state;
};

// A font search like the program's, whose platform suggestion is the Noto CJK
// face for Traditional Chinese when installed, so metrics match the window.
[[nodiscard]] FontSearch headless_font_search();

// One glyph as drawn: its code point, screen rectangle, colour, font and the
// size (in toolkit units, after scaling) the font was rasterised at.
struct DrawnGlyph {
  char32_t code_point = 0;
  ImRect rect;
  ImU32 color = 0;
  const ImFont* font = nullptr;
  float size = 0.0f;
  ImVec2 bitmap_size;    // the glyph's pixels in the atlas texture
  float pen_x = 0.0f;    // where the glyph's advance starts
  float advance = 0.0f;  // how far the pen moves past it
};

// Neighbouring glyphs of one font and colour on one line, in drawing order;
// a wide gap between glyphs reads as a space.
struct DrawnRun {
  std::string text;
  std::vector<DrawnGlyph> glyphs;
  ImU32 color = 0;
  const ImFont* font = nullptr;
  float size = 0.0f;
  [[nodiscard]] ImRect bounds() const;
};

class HeadlessBoard {
 public:
  explicit HeadlessBoard(FetchSource source);
  ~HeadlessBoard();
  HeadlessBoard(const HeadlessBoard&) = delete;
  HeadlessBoard& operator=(const HeadlessBoard&) = delete;

  [[nodiscard]] RateBoardApp& app() { return *board_app; }

  // NewFrame, the application's update, Render.
  void run_frame();
  // Runs frames until no fetch is in flight; false on timeout.
  bool run_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Mouse and keyboard, each taking effect in the next frame.
  void move_mouse(ImVec2 at);
  void press_mouse();
  void release_mouse();
  // Move, press and release, one frame each.
  void click(ImVec2 at);
  void type_text(std::string_view utf8);
  void press_key(ImGuiKey key);
  void release_key(ImGuiKey key);
  // Press in one frame, release in the next, with Ctrl held from the frame
  // before if asked.
  void tap_key(ImGuiKey key, bool ctrl = false);

  // Identifiers as the board's window derives them: a label at the window's
  // level, or one inside the row pushed with index `row`.
  [[nodiscard]] ImGuiWindow& board_window() const;
  [[nodiscard]] ImGuiID window_widget_id(std::string_view label) const;
  [[nodiscard]] ImGuiID row_widget_id(int row, std::string_view label) const;

  // The screen rectangle over which the mouse hovers one of `ids`, found by
  // moving the mouse over the window (a coarse scan, then each edge to a
  // fraction of a unit). Runs frames; leaves the mouse where it was.
  [[nodiscard]] std::optional<ImRect> find_widget(std::initializer_list<ImGuiID> ids);
  // Clicks the centre of the widget; false when it cannot be found.
  bool click_widget(std::initializer_list<ImGuiID> ids);

  // Whether the mouse hovers `id` now (after the last frame).
  [[nodiscard]] ImGuiID hovered_id() const;

  // The glyphs of the last rendered frame, in drawing order, and their runs.
  [[nodiscard]] std::vector<DrawnGlyph> drawn_glyphs() const;
  [[nodiscard]] std::vector<DrawnRun> drawn_runs() const;
  // Runs whose text equals `text` when spaces are left out of both.
  [[nodiscard]] std::vector<DrawnRun> find_runs(std::string_view text) const;

  // The texture requests of the frames so far, as a renderer saw them.
  struct TextureCounts {
    int created = 0;
    int destroyed = 0;
    int updated = 0;
    int live = 0;
    long long live_bytes = 0;  // the pixels of the live textures on the CPU side
  };
  [[nodiscard]] const TextureCounts& textures() const { return texture_counts; }

  FakeFrameContext ctx;

 private:
  // Answers the texture requests of the frame just rendered, as a renderer
  // would.
  void serve_textures();
  bool hovers(ImVec2 at, std::initializer_list<ImGuiID> ids);

  ImGuiContext* context = nullptr;
  std::unique_ptr<RateBoardApp> board_app;
  bool first_frame_told = false;
  TextureCounts texture_counts;
  int next_texture_id = 1;
  struct GlyphKey {
    float u0;
    float v0;
    friend bool operator<(const GlyphKey& a, const GlyphKey& b) {
      return a.u0 < b.u0 || (a.u0 == b.u0 && a.v0 < b.v0);
    }
  };
  struct GlyphSource {
    const ImFontGlyph* glyph;
    const ImFontBaked* baked;
  };
  // The glyphs now in the atlas, sorted by key.
  static std::vector<std::pair<GlyphKey, GlyphSource>> index_glyphs();
};

// The identifiers of the board's widgets, by their labels.
namespace board_widget {
inline constexpr std::string_view amount_field = "##amount";
inline constexpr std::string_view amount_box = "##amount_box";
inline constexpr std::string_view copy_button = "###copy";
inline constexpr std::string_view amount_label = "##result";
}  // namespace board_widget
