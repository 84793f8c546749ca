/*
 * Runs the rate board in a Dear ImGui context with no window, feeds it mouse, key and text input,
 * and reads the result back from the draw data. Each frame goes through the application's font
 * step, its update and Render, after which the texture requests are answered in place of a
 * renderer. Input set between frames shows its effect only after the next run_frame(), and widget
 * lookups and drawn glyphs describe the last frame run. Widgets are located by moving the mouse
 * and watching the hovered identifier, and glyphs by matching vertex texture corners against the
 * font atlas. The scripted download shares one locked state between the test and the fetch
 * threads.
 */
#include "support/headless_imgui.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>

#include "core/unicode.h"
#include "support/fixture_file.h"

namespace {

const ImVec2 display_size{620.0f, 360.0f};
constexpr float frame_time = 1.0f / 60.0f;
constexpr const char* noto_cjk_path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// A .ttc file holds several faces, so the path alone does not choose one; this index goes with it.
constexpr int noto_traditional_chinese_face = 3;

// 2024-05-01 04:34:56 UTC.
constexpr std::chrono::seconds fixed_wall_time{1714538096};

}  // namespace

ScriptedDownload::ScriptedDownload() : ScriptedDownload(test_support::read_fixture("rate_sheet_19.csv")) {}

ScriptedDownload::ScriptedDownload(DownloadResult first_answer) : state(std::make_shared<State>()) {
  state->answer = std::move(first_answer);
}

// Without the release, a fetch thread held in its download would wait for good. The state itself
// lives on in the copies those threads own.
ScriptedDownload::~ScriptedDownload() { release(); }

// Also reaches a download that is already held, because the answer is read only after the wait
// ends.
void ScriptedDownload::answer(DownloadResult result) {
  const std::lock_guard lock(state->mutex);
  state->answer = std::move(result);
}

void ScriptedDownload::hold() {
  const std::lock_guard lock(state->mutex);
  state->held = true;
}

void ScriptedDownload::release() {
  {
    // The flag changes under the mutex so that a download between testing it and going to sleep
    // cannot miss the notification.
    const std::lock_guard lock(state->mutex);
    state->held = false;
  }
  state->released.notify_all();
}

int ScriptedDownload::started() const {
  const std::lock_guard lock(state->mutex);
  return state->started;
}

// Needs no lock: the count is atomic, and the copy constructor raises it without taking the mutex.
int ScriptedDownload::copies() const { return state->copies; }

struct ScriptedDownload::Download {
  std::shared_ptr<State> shared;
  explicit Download(std::shared_ptr<State> s) : shared(std::move(s)) {}
  // Only copying counts; a move leaves the tally as it was.
  Download(const Download& other) : shared(other.shared) { ++shared->copies; }
  Download(Download&&) noexcept = default;
  Download& operator=(const Download&) = delete;
  Download& operator=(Download&&) = delete;
  ~Download() = default;

  DownloadResult operator()() const {
    std::unique_lock lock(shared->mutex);
    // Counted before the wait, so started() already includes a download that is being held.
    ++shared->started;
    // Waiting gives up the mutex, which lets the test call answer(), started() and release() in
    // the meantime.
    shared->released.wait(lock, [&] { return !shared->held; });
    return shared->answer;
  }
};

FetchSource ScriptedDownload::source() const {
  FetchSource source;
  source.download = Download(state);
  source.wall_clock = [] { return std::chrono::system_clock::time_point(fixed_wall_time); };
  return source;
}

FontSearch headless_font_search() {
  FontSearch search = default_font_search();
  search.system_fallback = []() -> std::optional<FontFileRef> {
    // Looked up at each call of the fallback; without the file there is no suggestion and the rest
    // of the default search stands.
    if (!std::filesystem::exists(noto_cjk_path)) return std::nullopt;
    return FontFileRef{noto_cjk_path, noto_traditional_chinese_face};
  };
  return search;
}

ImRect DrawnRun::bounds() const {
  // Needs at least one glyph. Runs from drawn_runs() have one, since each new run receives its
  // first glyph at once.
  ImRect box = glyphs.front().rect;
  for (const DrawnGlyph& glyph : glyphs) box.Add(glyph.rect);
  return box;
}

HeadlessBoard::HeadlessBoard(FetchSource source) {
  context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No settings file is read or written, so window state cannot pass from one test to another.
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Promises the toolkit that texture requests will be answered, which serve_textures() does after
  // each Render.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  io.DisplaySize = display_size;
  io.DeltaTime = frame_time;

  AppEnvironment environment;
  environment.fetch = std::move(source);
  environment.fonts = headless_font_search();
  board_app = std::make_unique<RateBoardApp>(std::move(environment));
}

void HeadlessBoard::serve_textures() {
  for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
    switch (texture->Status) {
      case ImTextureStatus_WantCreate:
        texture->SetTexID(static_cast<ImTextureID>(next_texture_id++));
        texture->SetStatus(ImTextureStatus_OK);
        ++texture_counts.created;
        ++texture_counts.live;
        texture_counts.live_bytes += static_cast<long long>(texture->GetSizeInBytes());
        break;
      case ImTextureStatus_WantUpdates:
        texture->SetStatus(ImTextureStatus_OK);
        ++texture_counts.updated;
        break;
      case ImTextureStatus_WantDestroy:
        // A texture the frame just drawn may still use is left alone; its request stays open and
        // is met in a later frame, so the counts can lag behind the request.
        if (texture->UnusedFrames > 0) {
          texture_counts.live_bytes -= static_cast<long long>(texture->GetSizeInBytes());
          texture->SetTexID(ImTextureID_Invalid);
          texture->SetStatus(ImTextureStatus_Destroyed);
          ++texture_counts.destroyed;
          --texture_counts.live;
        }
        break;
      default:
        break;
    }
  }
}

// Built when asked for rather than after every frame, so that a frame
// measured under callgrind counts only what a renderer would do.
std::vector<std::pair<HeadlessBoard::GlyphKey, HeadlessBoard::GlyphSource>> HeadlessBoard::index_glyphs() {
  // The entries point into the atlas, so the index must be used before another frame can add or
  // drop glyphs.
  std::vector<std::pair<GlyphKey, GlyphSource>> glyph_index;
  // Internal: the atlas lists its baked sizes only in its builder.
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (atlas.Builder == nullptr) return glyph_index;
  for (int i = 0; i < atlas.Builder->BakedPool.Size; ++i) {
    const ImFontBaked& baked = atlas.Builder->BakedPool[i];
    if (baked.WantDestroy) continue;
    for (const ImFontGlyph& glyph : baked.Glyphs) {
      // Invisible glyphs such as the space produce no quad, so no vertex could match them.
      if (glyph.Visible) glyph_index.push_back({{glyph.U0, glyph.V0}, {&glyph, &baked}});
    }
  }
  std::sort(glyph_index.begin(), glyph_index.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return glyph_index;
}

HeadlessBoard::~HeadlessBoard() {
  // The application must go while its context still exists; left to the member destructors, it
  // would outlive the context.
  board_app.reset();
  ImGui::DestroyContext(context);
}

// Toolkit time advances by 1/60 s a frame however long the frame takes. The clock in ctx stands
// still unless the test moves it.
void HeadlessBoard::run_frame() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = display_size;
  io.DeltaTime = frame_time;
  board_app->prepare_frame(ctx);
  ImGui::NewFrame();
  board_app->update(ctx);
  ImGui::Render();
  serve_textures();
  // As the shell does once the first frame is painted.
  if (!first_frame_told) board_app->first_frame_shown();
  first_frame_told = true;
}

bool HeadlessBoard::run_until_idle(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // One frame always runs before loading() is asked, so that input given just before can start its
  // fetch.
  run_frame();
  while (board_app->loading()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run_frame();
  }
  return true;
}

void HeadlessBoard::move_mouse(ImVec2 at) { ImGui::GetIO().MousePos = at; }
// The button state is written directly, not queued: a press and release with no frame between them
// would go unseen.
void HeadlessBoard::press_mouse() { ImGui::GetIO().MouseDown[0] = true; }
void HeadlessBoard::release_mouse() { ImGui::GetIO().MouseDown[0] = false; }

// The first frame lets the widget become hovered before the press, and the last one lets a button
// act on the release.
void HeadlessBoard::click(ImVec2 at) {
  move_mouse(at);
  run_frame();
  press_mouse();
  run_frame();
  release_mouse();
  run_frame();
}

void HeadlessBoard::type_text(std::string_view utf8) {
  // The toolkit wants a terminated string, which a string_view need not be.
  const std::string text(utf8);
  ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
}

void HeadlessBoard::press_key(ImGuiKey key) { ImGui::GetIO().AddKeyEvent(key, true); }
void HeadlessBoard::release_key(ImGuiKey key) { ImGui::GetIO().AddKeyEvent(key, false); }

void HeadlessBoard::tap_key(ImGuiKey key, bool ctrl) {
  ImGuiIO& io = ImGui::GetIO();
  // Ctrl goes down a frame before the key, as a hand presses them: the
  // toolkit routes a shortcut from the frame after its modifier is seen.
  if (ctrl) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    run_frame();
  }
  press_key(key);
  run_frame();
  release_key(key);
  if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
  run_frame();
}

ImGuiWindow& HeadlessBoard::board_window() const {
  // The board's panel is the one window the application opens; the toolkit's
  // implicit debug window is not it.
  for (ImGuiWindow* window : context->Windows) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if ((window->Active || window->WasActive) && std::string_view(window->Name).rfind("Debug##", 0) != 0)
      return *window;
  }
  throw std::logic_error("no board window: run a frame first");
}

ImGuiID HeadlessBoard::window_widget_id(std::string_view label) const {
  // Hashes as the toolkit does, with the window's identifier as seed. The part before "###" does
  // not count, so "###copy" finds the button whatever text it shows.
  return ImHashStr(label.data(), label.size(), board_window().ID);
}

ImGuiID HeadlessBoard::row_widget_id(int row, std::string_view label) const {
  // Repeats what pushing an int identifier does: the bytes of the int are hashed, so row must stay
  // an int.
  const ImGuiID row_seed = ImHashData(&row, sizeof(row), board_window().ID);
  return ImHashStr(label.data(), label.size(), row_seed);
}

ImGuiID HeadlessBoard::hovered_id() const { return context->HoveredId; }

bool HeadlessBoard::hovers(ImVec2 at, std::initializer_list<ImGuiID> ids) {
  move_mouse(at);
  run_frame();
  return std::find(ids.begin(), ids.end(), context->HoveredId) != ids.end();
}

// Costs a frame per probe: a widget that is not there takes the full scan of 103 by 60 points,
// 6180 frames.
std::optional<ImRect> HeadlessBoard::find_widget(std::initializer_list<ImGuiID> ids) {
  const ImVec2 mouse_before = ImGui::GetIO().MousePos;
  // Every widget of the board is taller and wider than the scan step.
  constexpr float step = 6.0f;
  std::optional<ImVec2> inside;
  for (float y = step / 2; y < display_size.y && !inside; y += step) {
    for (float x = step / 2; x < display_size.x && !inside; x += step) {
      if (hovers({x, y}, ids)) inside = ImVec2(x, y);
    }
  }
  std::optional<ImRect> found;
  if (inside) {
    // Bisects between a point inside and a point outside, along one axis.
    auto edge = [&](float in, float out, bool horizontal) {
      // Relies on the widget being one unbroken stretch along the axis. From 303 inside to 621
      // outside, the gap of 318 falls below 0.01 after 15 halvings, one frame each.
      while (std::abs(out - in) > 0.01f) {
        const float mid = (in + out) / 2;
        const ImVec2 at = horizontal ? ImVec2(mid, inside->y) : ImVec2(inside->x, mid);
        (hovers(at, ids) ? in : out) = mid;
      }
      // The lower end is the last point outside for left and top, and the last inside for right
      // and bottom. All four edges thus err the same way, by at most 0.01.
      return in < out ? in : out;  // hovering holds for min <= p < max
    };
    const float left = edge(inside->x, -1.0f, true);
    const float right = edge(inside->x, display_size.x + 1.0f, true);
    const float top = edge(inside->y, -1.0f, false);
    const float bottom = edge(inside->y, display_size.y + 1.0f, false);
    found = ImRect(left, top, right, bottom);
  }
  move_mouse(mouse_before);
  run_frame();
  return found;
}

bool HeadlessBoard::click_widget(std::initializer_list<ImGuiID> ids) {
  const std::optional<ImRect> rect = find_widget(ids);
  if (!rect) return false;
  click(rect->GetCenter());
  return true;
}

std::vector<DrawnGlyph> HeadlessBoard::drawn_glyphs() const {
  std::vector<DrawnGlyph> glyphs;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return glyphs;
  const std::vector<std::pair<GlyphKey, GlyphSource>> glyph_index = index_glyphs();
  for (int list_index = 0; list_index < data->CmdListsCount; ++list_index) {
    const ImVector<ImDrawVert>& vertices = data->CmdLists[list_index]->VtxBuffer;
    // A glyph is a quad of four vertices: top left, top right, bottom right,
    // bottom left, with the glyph's texture corners.
    for (int i = 0; i + 3 < vertices.Size; ++i) {
      const ImDrawVert& top_left = vertices[i];
      const auto hit =
          std::lower_bound(glyph_index.begin(), glyph_index.end(), GlyphKey{top_left.uv.x, top_left.uv.y},
                           [](const auto& entry, const GlyphKey& key) { return entry.first < key; });
      // Exact comparison works because the toolkit copies the glyph's corners into the vertices
      // unchanged.
      if (hit == glyph_index.end() || hit->first.u0 != top_left.uv.x || hit->first.v0 != top_left.uv.y)
        continue;
      const ImDrawVert& bottom_right = vertices[i + 2];
      const ImFontGlyph& glyph = *hit->second.glyph;
      // Guards against another shape whose first vertex happens to share the glyph's corner.
      if (bottom_right.uv.x != glyph.U1 || bottom_right.uv.y != glyph.V1) continue;
      // The ratio of drawn to baked width. A glyph with X0 1 and X1 9 drawn from 100 to 116 has
      // scale 2, so its pen started at 98; an AdvanceX of 10 becomes 20.
      const float scale =
          glyph.X1 > glyph.X0 ? (bottom_right.pos.x - top_left.pos.x) / (glyph.X1 - glyph.X0) : 1.0f;
      const ImFontBaked& baked = *hit->second.baked;
      const ImTextureData& texture = *ImGui::GetIO().Fonts->TexData;
      // Texture corners are fractions of the atlas: a width of 0.015625 in a texture 512 wide is 8
      // pixels.
      const ImVec2 bitmap((glyph.U1 - glyph.U0) * static_cast<float>(texture.Width),
                          (glyph.V1 - glyph.V0) * static_cast<float>(texture.Height));
      glyphs.push_back({static_cast<char32_t>(glyph.Codepoint), ImRect(top_left.pos, bottom_right.pos),
                        top_left.col, baked.ContainerFont, baked.Size, bitmap,
                        top_left.pos.x - glyph.X0 * scale, glyph.AdvanceX * scale});
      // With the loop's own step this passes the whole quad. Other vertices are passed one at a
      // time, since lines and boxes need not come in fours.
      i += 3;
    }
  }
  return glyphs;
}

std::vector<DrawnRun> HeadlessBoard::drawn_runs() const {
  std::vector<DrawnRun> runs;
  for (const DrawnGlyph& glyph : drawn_glyphs()) {
    bool joins = false;
    if (!runs.empty()) {
      const DrawnRun& run = runs.back();
      const ImRect& last = run.glyphs.back().rect;
      // A glyph continues the run if it matches in style, does not start further left, overlaps in
      // height and leaves a gap under 1.5 times the size: at size 20, a gap of 29 joins and one of
      // 30 does not.
      joins = run.font == glyph.font && run.size == glyph.size && run.color == glyph.color &&
              glyph.rect.Min.x >= last.Min.x && glyph.rect.Min.y < last.Max.y &&
              glyph.rect.Max.y > last.Min.y && glyph.rect.Min.x - last.Max.x < glyph.size * 1.5f;
    }
    if (!joins) {
      runs.push_back({{}, {}, glyph.color, glyph.font, glyph.size});
    } else if (const DrawnGlyph& last = runs.back().glyphs.back();
               glyph.pen_x - (last.pen_x + last.advance) >
               0.5f * const_cast<ImFont*>(glyph.font)->GetFontBaked(glyph.size)->FindGlyph(U' ')->AdvanceX) {
      // Spaces are not drawn, so they are inferred from the pen positions. If the last pen ended
      // at 118 and this one starts at 124, the gap of 6 exceeds half of an 8 wide space. Even a
      // wide gap adds just one.
      runs.back().text += ' ';
    }
    append_utf8(runs.back().text, glyph.code_point);
    runs.back().glyphs.push_back(glyph);
  }
  return runs;
}

std::vector<DrawnRun> HeadlessBoard::find_runs(std::string_view text) const {
  auto without_spaces = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c != ' ') out += c;
    }
    return out;
  };
  // Dropping spaces on both sides keeps a match from hanging on how gaps were read. The whole run
  // must match, not a part of it.
  const std::string wanted = without_spaces(text);
  std::vector<DrawnRun> matching;
  for (DrawnRun& run : drawn_runs()) {
    if (without_spaces(run.text) == wanted) matching.push_back(std::move(run));
  }
  return matching;
}
