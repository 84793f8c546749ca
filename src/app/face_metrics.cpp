#include "app/face_metrics.h"

#include <limits>

#include "app/embedded_fonts.h"

OpenFace::OpenFace(const unsigned char* data, std::size_t size, int index) {
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  if (FT_Init_FreeType(&library) != 0) return;
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), static_cast<FT_Long>(index), &face) !=
      0) {
    face = nullptr;
  }
}

OpenFace::~OpenFace() {
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
}

// The toolkit's font size is a line height: its FreeType loader asks for the
// face's ascender-to-descender span to be that many pixels. A text size is an
// em, so each face is sized by its own span per em; for a Chinese font's tall
// lines that is about 1.45.
float line_height_per_em(FT_Face face) {
  if (face == nullptr) return 1.0f;
  const int span = face->ascender - face->descender;
  if (face->units_per_EM <= 0 || span <= 0) return 1.0f;
  return static_cast<float>(span) / static_cast<float>(face->units_per_EM);
}

// The first face of a font sets its line metrics, so a Chinese face without
// Latin (Droid Sans Fallback, say) would place the Latin glyphs it borrows on
// its own baseline: then the embedded Latin font leads and the Chinese face
// fills in.
bool has_latin(FT_Face face) {
  if (face == nullptr || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return false;
  for (const char32_t first : {U'A', U'a', U'0'}) {
    const char32_t last = first == U'0' ? U'9' : first + 25;
    for (char32_t c = first; c <= last; ++c) {
      if (FT_Get_Char_Index(face, c) == 0) return false;
    }
  }
  return true;
}

BoardFaceMetrics measure_board_faces(const std::optional<FoundFont>& chinese) {
  BoardFaceMetrics metrics;
  metrics.latin_line_per_em =
      line_height_per_em(OpenFace(tessavo_latin_font, tessavo_latin_font_size, 0).get());
  metrics.mono_line_per_em = line_height_per_em(OpenFace(tessavo_mono_font, tessavo_mono_font_size, 0).get());
  if (chinese) {
    const OpenFace open(chinese->bytes.data(), chinese->bytes.size(), chinese->face_index);
    metrics.chinese_line_per_em = line_height_per_em(open.get());
    metrics.chinese_has_latin = has_latin(open.get());
  }
  return metrics;
}
