#pragma once
// FreeType's reading of the faces the font step adds: what it must know of
// each before the toolkit has them (app/font_step.h). Opening the faces
// only to read this cost the first frame milliseconds, so the font worker
// reads it ahead (app/font_preparation.h).

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstddef>
#include <optional>

#include "core/font_candidates.h"

// FreeType over one face, with a library of its own, so that any thread can
// read; closed when it goes.
class OpenFace {
 public:
  OpenFace(const unsigned char* data, std::size_t size, int index);
  ~OpenFace();
  OpenFace(const OpenFace&) = delete;
  OpenFace& operator=(const OpenFace&) = delete;

  // Null when the face could not be opened.
  [[nodiscard]] FT_Face get() const { return face; }

 private:
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// The face's ascender-to-descender span per em; 1 when the metrics cannot
// be read or the face is null.
[[nodiscard]] float line_height_per_em(FT_Face face);

// Whether the face maps the Latin letters and digits; false for a null face.
[[nodiscard]] bool has_latin(FT_Face face);

// What the font step needs of the embedded Latin and monospace faces and of
// the Chinese face found, if any.
struct BoardFaceMetrics {
  float latin_line_per_em = 1.0f;
  float mono_line_per_em = 1.0f;
  float chinese_line_per_em = 1.0f;
  bool chinese_has_latin = false;
};

[[nodiscard]] BoardFaceMetrics measure_board_faces(const std::optional<FoundFont>& chinese);
