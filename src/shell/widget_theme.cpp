#include "shell/widget_theme.h"

#include <initializer_list>

#include <imgui.h>

#include "core/color_contrast.h"

namespace {

// The fills a caption or a field's text lies on, in each of their states.
constexpr ImGuiCol text_fills[] = {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive,
                                   ImGuiCol_Button,  ImGuiCol_ButtonHovered,  ImGuiCol_ButtonActive};

Color color_of(const ImVec4& c) { return Color{c.x, c.y, c.z}; }
ImVec4 vec4_of(Color c) { return ImVec4(c.r, c.g, c.b, 1.0f); }

float contrast(const ImVec4& a, const ImVec4& b) { return contrast_ratio(color_of(a), color_of(b)); }

// `top` as it shows over the opaque `bottom`.
ImVec4 over(const ImVec4& top, const ImVec4& bottom) {
  return vec4_of(mix(color_of(bottom), color_of(top), top.w));
}

// `fill` shaded away from `text` just as far as `text` needs to be readable
// on it.
ImVec4 readable_fill(const ImVec4& fill, const ImVec4& text) {
  return vec4_of(::readable_fill(color_of(fill), color_of(text), away_from(color_of(text)), readable_contrast));
}

// `text` moved towards `toward` until it is readable on each of `fills`.
ImVec4 readable_text(const ImVec4& text, const ImVec4& toward, const ImVec4* colors,
                     std::initializer_list<ImGuiCol> fills) {
  return vec4_of(least_step(color_of(text), color_of(toward), [&](Color c) {
    for (const ImGuiCol fill : fills) {
      if (contrast_ratio(c, color_of(colors[fill])) < readable_contrast) return false;
    }
    return true;
  }));
}

// The selection as it shows over the field being typed in, readable under
// the text.
ImVec4 selection_over(const ImVec4& selection, const ImVec4& field, const ImVec4& text) {
  return readable_fill(over(selection, field), text);
}

// Shaded to stay readable, the dark style's selection comes close to the
// fill of the field being typed in and can hardly be seen; that fill is
// shaded as well until the selection stands apart from it as far as in
// ImGui's own style.
void settle_selection(ImVec4* colors) {
  const ImVec4 selection = colors[ImGuiCol_TextSelectedBg];
  const ImVec4 text = colors[ImGuiCol_Text];
  const ImVec4 field = colors[ImGuiCol_FrameBgActive];
  const float apart = contrast(over(selection, field), field);
  colors[ImGuiCol_FrameBgActive] =
      vec4_of(least_step(color_of(field), away_from(color_of(text)), [&](Color fill) {
        return contrast(selection_over(selection, vec4_of(fill), text), vec4_of(fill)) >= apart;
      }));
  colors[ImGuiCol_TextSelectedBg] = selection_over(selection, colors[ImGuiCol_FrameBgActive], text);
}

// ImGui's fills are see-through, made to lie over its own window colour;
// over the board's light card the dark style's turn pale under its white
// text. Each is made what it looks like over that window, then shaded where
// the text still falls short (the dark style's hovered and pressed button).
// The hint of an empty field is moved towards the text colour as far as it
// must be to stay readable in each of the field's states.
void settle_fills(ImVec4* colors) {
  ImVec4 window = colors[ImGuiCol_WindowBg];
  window.w = 1.0f;
  const ImVec4 text = colors[ImGuiCol_Text];
  for (const ImGuiCol fill : text_fills) colors[fill] = readable_fill(over(colors[fill], window), text);
  settle_selection(colors);
  colors[ImGuiCol_TextDisabled] = readable_text(colors[ImGuiCol_TextDisabled], text, colors,
                                                {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive});
}

ImVec4 to_vec4(Rgb c) { return vec4_of(::color_of(c)); }

// ImGui's colours in the desktop's high-contrast ones: text on the window
// colour everywhere, buttons in the button colour, outlines in the text
// colour and the focus ring in the highlight, all opaque. Hovering and
// pressing keep the fill, so that the text stays in the pair the user chose
// to read; ImGui has one text colour, which buttons share. It also draws a
// selection's text in that colour, so the highlight behind it is shaded
// until that text stays readable.
void apply_system_colors(const SystemColors& system) {
  ImVec4* colors = ImGui::GetStyle().Colors;
  const ImVec4 text = to_vec4(system.window_text);
  const ImVec4 fill = to_vec4(system.window);
  const ImVec4 button = to_vec4(system.button_face);
  const ImVec4 highlight = to_vec4(system.highlight);
  for (ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_PopupBg, ImGuiCol_FrameBg,
                     ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarBg, ImGuiCol_Header,
                     ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
    colors[c] = fill;
  }
  for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) colors[c] = button;
  for (ImGuiCol c : {ImGuiCol_Text, ImGuiCol_Border, ImGuiCol_Separator, ImGuiCol_CheckMark,
                     ImGuiCol_ScrollbarGrab, ImGuiCol_InputTextCursor}) {
    colors[c] = text;
  }
  colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  colors[ImGuiCol_TextDisabled] = to_vec4(system.gray_text);
  colors[ImGuiCol_TextLink] = to_vec4(system.hot_light);
  colors[ImGuiCol_TextSelectedBg] = selection_over(highlight, fill, text);
  colors[ImGuiCol_NavCursor] = highlight;
  colors[ImGuiCol_ScrollbarGrabHovered] = highlight;
  colors[ImGuiCol_ScrollbarGrabActive] = highlight;
}

}  // namespace

void apply_widget_theme(Appearance appearance, const std::optional<SystemColors>& contrast_colors) {
  ImGuiStyle& style = ImGui::GetStyle();
  if (appearance == Appearance::light) {
    ImGui::StyleColorsLight();
  } else {
    ImGui::StyleColorsDark();
  }
  if (contrast_colors) {
    apply_system_colors(*contrast_colors);
  } else {
    settle_fills(style.Colors);
  }
  // In high contrast a button's fill may be the window's own colour: only
  // its outline shows where it is. The font step's rescaling keeps this size.
  style.FrameBorderSize = contrast_colors ? 1.0f : 0.0f;
}
