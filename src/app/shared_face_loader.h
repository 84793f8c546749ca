#pragma once
// The toolkit's FreeType font loader, except that sources of the same bytes
// and face share one FreeType face. The Chinese font leads the proportional
// font and fills the monospace font's gaps; FreeType's state for a face of a
// large CJK collection is about 400 KB, which the second copy would hold for
// the whole run. Each source keeps its own sizes (one FT_Size per source and
// baked size), so sharing the face changes no glyph.

struct ImFontLoader;

[[nodiscard]] const ImFontLoader* shared_face_loader();
