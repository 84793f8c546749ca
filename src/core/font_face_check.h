#pragma once
// Reads which characters a font face maps to glyphs, straight from the bytes
// of a font file (TrueType or OpenType, or a collection of them), before any
// font library is handed the file. Every offset and count in the file is
// checked against its end, so a damaged or hostile file gives an error, never
// a read outside the bytes.
//
// The Unicode character map is chosen the way FreeType chooses it, so that
// the answer here is the one the toolkit's FreeType builder will get: a
// subtable for all of Unicode (Windows UCS-4, platform 3 encoding 10, or
// Unicode full repertoire, platform 0 encoding 4) before one for the Basic
// Multilingual Plane (platform 0, or Windows Unicode BMP, platform 3
// encoding 1), and the last such record of the table first. Formats 4 and 12
// are read; subtables of other formats are passed over.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

enum class FontFaceError {
  not_a_font,           // neither a font's nor a collection's header
  no_such_face,         // a collection with fewer faces than the index asks
  bad_table_directory,  // a table record that points outside the file
  no_glyph_count,       // no readable maxp table
  no_cmap,              // no readable cmap table
  no_unicode_cmap,      // no Unicode subtable of a readable format
};

// A face's Unicode character map. It views the file's bytes, which must
// outlive it.
class UnicodeCmap {
 public:
  // The glyph index that `c` maps to; 0 (the missing glyph) when it maps to
  // none, or to a glyph index the face does not have.
  [[nodiscard]] std::uint32_t glyph_of(char32_t c) const;

  // Whether every one of `code_points` maps to a glyph.
  [[nodiscard]] bool maps_all(std::span<const char32_t> code_points) const;

  [[nodiscard]] int format() const { return subtable_format; }
  [[nodiscard]] std::uint32_t glyph_count() const { return glyphs; }

 private:
  friend std::variant<UnicodeCmap, FontFaceError> read_unicode_cmap(std::span<const unsigned char>, int);
  UnicodeCmap(std::span<const unsigned char> cmap_table, std::size_t subtable_offset, int format,
              std::uint32_t glyph_count)
      : table(cmap_table), offset(subtable_offset), subtable_format(format), glyphs(glyph_count) {}

  [[nodiscard]] std::uint32_t format4_glyph(char32_t c) const;
  [[nodiscard]] std::uint32_t format12_glyph(char32_t c) const;

  // The whole cmap table: format 4's glyph index array may reach past its
  // subtable's stated length in real fonts, never past the table.
  std::span<const unsigned char> table;
  std::size_t offset;
  int subtable_format;
  std::uint32_t glyphs;
};

// The Unicode character map of face `face_index` of `file`. The index's low
// 16 bits name the face of a collection (a plain font file has face 0 only);
// the high bits, which FreeType and fontconfig use for a named instance of a
// variable font, do not change the character map.
[[nodiscard]] std::variant<UnicodeCmap, FontFaceError> read_unicode_cmap(std::span<const unsigned char> file,
                                                                         int face_index);

// Whether face `face_index` of `file` is a readable font that maps every one
// of `code_points` to a glyph.
[[nodiscard]] bool font_face_maps_all(std::span<const unsigned char> file, int face_index,
                                      std::span<const char32_t> code_points);
