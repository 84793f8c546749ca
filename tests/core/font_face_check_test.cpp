// The font validator against small font files built here, byte by byte, for
// each way a file can fail or map, and against the system's real fonts.

#include "core/font_face_check.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/font_candidates.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Font files are big-endian, so the high byte goes first: 0x1234 is written as 12 34. Bits above
// the low 16 are dropped.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

// The tag must have exactly four characters: sfnt writes it as it is, and a record is 16 bytes
// only if the tag fills four of them.
struct Table {
  std::string tag;
  Bytes data;
};

// A font's table directory and its tables, the directory at `base` within
// the file it will be part of (table offsets count from the file's start).
Bytes sfnt(const std::vector<Table>& tables, std::uint32_t base = 0) {
  Bytes out;
  put32(out, 0x00010000);
  put16(out, static_cast<std::uint32_t>(tables.size()));
  // The three search fields of the header stay zero, so a reader has to find tables from the count
  // and the records alone.
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  // Tables start after the 12-byte header and the 16-byte records. With two tables and base 0 the
  // first is at 44; a 6-byte maxp there puts the next at 50, as no padding is added.
  std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const Table& table : tables) {
    for (const char c : table.tag) out.push_back(static_cast<unsigned char>(c));
    // The checksum is left at zero, so these files are accepted only by a reader that does not
    // verify it.
    put32(out, 0);
    put32(out, offset);
    put32(out, static_cast<std::uint32_t>(table.data.size()));
    offset += static_cast<std::uint32_t>(table.data.size());
  }
  for (const Table& table : tables) out.insert(out.end(), table.data.begin(), table.data.end());
  return out;
}

// A collection of fonts, each given as its tables.
Bytes collection(const std::vector<std::vector<Table>>& faces) {
  Bytes out{'t', 't', 'c', 'f'};
  put32(out, 0x00010000);
  put32(out, static_cast<std::uint32_t>(faces.size()));
  // The faces follow the 12-byte header and one 4-byte offset each, so with two faces the first
  // starts at 20.
  std::uint32_t offset = 12 + 4 * static_cast<std::uint32_t>(faces.size());
  for (const auto& face : faces) {
    put32(out, offset);
    // A face's size does not depend on its base, so it can be measured here before its position is
    // used.
    offset += static_cast<std::uint32_t>(sfnt(face).size());
  }
  for (const auto& face : faces) {
    // out.size() is now the very offset recorded for this face, because faces are appended in the
    // order they were listed. Passing it as the base makes the table offsets count from the start
    // of the collection.
    const Bytes bytes = sfnt(face, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The short form of the table, just a version and the glyph count, six bytes in all. Glyph numbers
// from glyph_count upwards do not exist.
Table maxp(std::uint32_t glyph_count) {
  Bytes out;
  put32(out, 0x00005000);
  put16(out, glyph_count);
  return {"maxp", out};
}

struct Subtable {
  std::uint16_t platform;
  std::uint16_t encoding;
  Bytes data;
};

Table cmap(const std::vector<Subtable>& subtables) {
  Bytes out;
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(subtables.size()));
  // Subtable offsets count from the start of the cmap table, not of the file, so no base is
  // needed. One subtable starts at 4 + 8 = 12.
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (const Subtable& subtable : subtables) {
    put16(out, subtable.platform);
    put16(out, subtable.encoding);
    put32(out, offset);
    offset += static_cast<std::uint32_t>(subtable.data.size());
  }
  for (const Subtable& subtable : subtables)
    out.insert(out.end(), subtable.data.begin(), subtable.data.end());
  return {"cmap", out};
}

// A format 4 segment: by delta when `glyphs` is empty, else by the glyph
// index array, one entry per code point.
struct Segment {
  // Both ends are included, and delta is added modulo 65536. When glyphs is used it needs end -
  // start + 1 entries, and segments must be given in ascending order.
  std::uint16_t start, end, delta;
  std::vector<std::uint16_t> glyphs;
};

Bytes format4(std::vector<Segment> segments) {
  // Format 4 has to end with a segment for 0xFFFF. Its delta of 1 wraps 0xFFFF round to glyph 0,
  // so that code point stays unmapped.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const auto count = static_cast<std::uint32_t>(segments.size());
  Bytes out;
  put16(out, 4);
  put16(out, 0);  // length, filled in below
  put16(out, 0);
  // The format stores twice the number of segments, the closing one included.
  put16(out, 2 * count);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const Segment& s : segments) put16(out, s.end);
  // A padding word the format places between the end codes and the start codes.
  put16(out, 0);
  for (const Segment& s : segments) put16(out, s.start);
  for (const Segment& s : segments) put16(out, s.delta);
  // Each range offset counts from its own place to its glyphs in the array.
  std::uint32_t glyphs_before = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Segment& s = segments[i];
    // Skips the range offsets from this one to the last, then the glyphs of earlier segments. For
    // the second of four segments with no glyphs before it that is 2 * 3 = 6 bytes, which lands on
    // the first array entry. Zero means the segment maps by delta alone.
    put16(out, s.glyphs.empty() ? 0 : 2 * (count - i) + 2 * glyphs_before);
    glyphs_before += static_cast<std::uint32_t>(s.glyphs.size());
  }
  for (const Segment& s : segments) {
    for (const std::uint16_t g : s.glyphs) put16(out, g);
  }
  // The length is known only now; bytes 2 and 3 are its place, after the format number.
  out[2] = static_cast<unsigned char>(out.size() >> 8);
  out[3] = static_cast<unsigned char>(out.size());
  return out;
}

// Both ends are included; first gets glyph, and each later code point the next number.
struct Group {
  std::uint32_t first, last, glyph;
};

Bytes format12(const std::vector<Group>& groups) {
  Bytes out;
  put16(out, 12);
  put16(out, 0);
  // The length covers the 16-byte header and 12 bytes for each group.
  put32(out, 16 + 12 * static_cast<std::uint32_t>(groups.size()));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) {
    put32(out, g.first);
    put32(out, g.last);
    put32(out, g.glyph);
  }
  return out;
}

// Format 0, a Macintosh Roman map: a byte per character.
Bytes format0() {
  Bytes out;
  put16(out, 0);
  // 6 bytes of header and 256 of map.
  put16(out, 262);
  put16(out, 0);
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<unsigned char>(i));
  return out;
}

// Format 6, which FreeType reads but this validator does not.
Bytes format6() {
  Bytes out;
  put16(out, 6);
  // 10 bytes of header and one 2-byte glyph, which maps 'A' to 5. The subtable is sound, so a
  // refusal can only come from its format.
  put16(out, 12);
  put16(out, 0);
  put16(out, 'A');
  put16(out, 1);
  put16(out, 5);
  return out;
}

// A UnicodeCmap looks into the bytes it was read from, so the caller must keep file alive as long
// as it uses the result.
std::variant<UnicodeCmap, FontFaceError> read(const Bytes& file, int face = 0) {
  return read_unicode_cmap(std::span(file.data(), file.size()), face);
}

// Maps A to C onto glyphs 10 to 12. The delta 10 - 65 is stored as 65481, and 65 + 65481 wraps
// round to 10.
const Bytes bmp_map = format4({{'A', 'C', static_cast<std::uint16_t>(10 - 'A'), {}}});

// The errors follow the order of reading: the file header, the table directory, the face, the
// glyph count, the cmap and its subtables. Each file is broken at one of these layers, and the
// error has to name that layer.
TEST(ReadUnicodeCmap, NamesWhatIsWrongWithAFile) {
  Bytes bad_offset = sfnt({maxp(20), cmap({{3, 1, bmp_map}})});
  // The index skips the 12-byte header, the 16-byte maxp record, and the tag and checksum of the
  // cmap record.
  bad_offset[12 + 16 + 8] = 0x7F;  // the cmap record's offset, far past the end
  Bytes long_table = sfnt({maxp(20), cmap({{3, 1, bmp_map}})});
  long_table[12 + 16 + 12] = 0x01;  // the cmap record's length, past the end
  Bytes many_tables = sfnt({maxp(20), cmap({{3, 1, bmp_map}})});
  many_tables[4] = 0x10;  // 4096 table records in a file of a few dozen bytes
  Bytes overlong_segments = format4({});
  overlong_segments[6] = 0x40;  // 8192 segments that are not there
  Bytes overlong_groups = format12({{'A', 'C', 10}});
  overlong_groups[12] = 0x10;  // 2^28 groups that are not there
  // The sound font that the shortened cases are cut from. Its first 30 bytes end two bytes into
  // the second table record, and dropping the last byte leaves the cmap record reaching past the
  // end.
  const Bytes font = sfnt({maxp(20), cmap({{3, 1, bmp_map}})});

  const struct {
    const char* name;
    Bytes file;
    int face;
    FontFaceError error;
  } cases[] = {
      {"empty", {}, 0, FontFaceError::not_a_font},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 0, FontFaceError::not_a_font},
      {"header cut short", Bytes(font.begin(), font.begin() + 3), 0, FontFaceError::not_a_font},
      {"directory cut short", Bytes(font.begin(), font.begin() + 30), 0, FontFaceError::bad_table_directory},
      {"tables cut short", Bytes(font.begin(), font.end() - 1), 0, FontFaceError::bad_table_directory},
      {"table offset past the end", bad_offset, 0, FontFaceError::bad_table_directory},
      {"table length past the end", long_table, 0, FontFaceError::bad_table_directory},
      {"more table records than bytes", many_tables, 0, FontFaceError::bad_table_directory},
      {"second face of a plain font", font, 1, FontFaceError::no_such_face},
      {"negative face", font, -1, FontFaceError::no_such_face},
      {"third face of two", collection({{maxp(1), cmap({})}, {maxp(1), cmap({})}}), 2,
       FontFaceError::no_such_face},
      {"collection cut short", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}, 0,
       FontFaceError::not_a_font},
      {"no maxp", sfnt({cmap({{3, 1, bmp_map}})}), 0, FontFaceError::no_glyph_count},
      {"no cmap", sfnt({maxp(20)}), 0, FontFaceError::no_cmap},
      {"cmap without its records", sfnt({maxp(20), {"cmap", {0, 0, 0, 9}}}), 0, FontFaceError::no_cmap},
      {"only a Macintosh map", sfnt({maxp(300), cmap({{1, 0, format0()}})}), 0,
       FontFaceError::no_unicode_cmap},
      {"Windows symbol map", sfnt({maxp(20), cmap({{3, 0, bmp_map}})}), 0, FontFaceError::no_unicode_cmap},
      {"unread format", sfnt({maxp(20), cmap({{3, 1, format6()}})}), 0, FontFaceError::no_unicode_cmap},
      {"segments past the table", sfnt({maxp(20), cmap({{3, 1, overlong_segments}})}), 0,
       FontFaceError::no_unicode_cmap},
      {"groups past the table", sfnt({maxp(20), cmap({{3, 10, overlong_groups}})}), 0,
       FontFaceError::no_unicode_cmap},
  };
  for (const auto& c : cases) {
    const auto result = read(c.file, c.face);
    // Must be an ASSERT, because std::get throws when the variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<FontFaceError>(result)) << c.name;
    EXPECT_EQ(std::get<FontFaceError>(result), c.error) << c.name;
  }
}

TEST(ReadUnicodeCmap, MapsByFormat4DeltasAndGlyphArrays) {
  const Bytes file =
      sfnt({maxp(50), cmap({{3, 1,
                             format4({
                                 {'A', 'C', static_cast<std::uint16_t>(10 - 'A'), {}},
                                 {'x', 'z', 5, {20, 0, 50}},
                                 // Wraps modulo 65536 to 40.
                                 {0x8F09, 0x8F09, static_cast<std::uint16_t>(0x10000 + 40 - 0x8F09), {}},
                             })}})});
  const auto result = read(file);
  ASSERT_TRUE(std::holds_alternative<UnicodeCmap>(result));
  const UnicodeCmap& map = std::get<UnicodeCmap>(result);
  EXPECT_EQ(map.format(), 4);
  EXPECT_EQ(map.glyph_count(), 50u);
  const struct {
    char32_t c;
    std::uint32_t glyph;
  } cases[] = {
      {'A', 10},    {'C', 12},   {'@', 0},    {'D', 0},  // by delta, and around the segment
      {'x', 25},    {'y', 0},    {'z', 0},               // by array: 0 stays 0, 55 is past the last glyph
      {0x8F09, 40}, {0x8F0A, 0}, {0xFFFF, 0}, {0x10041, 0},
  };
  // 0x10041 has the low 16 bits of 'A', so a lookup that cut the code point to 16 bits would
  // wrongly find glyph 10. 'x' takes its array entry 20 plus the delta 5, but an entry of 0 means
  // no glyph and gets no delta.
  for (const auto& c : cases) EXPECT_EQ(map.glyph_of(c.c), c.glyph) << static_cast<std::uint32_t>(c.c);

  const std::vector<char32_t> mapped{'A', 'B', 'x', 0x8F09};
  const std::vector<char32_t> one_missing{'A', 'y'};
  EXPECT_TRUE(map.maps_all(mapped));
  EXPECT_FALSE(map.maps_all(one_missing));
  // An empty list asks for nothing, so a readable map satisfies it.
  EXPECT_TRUE(map.maps_all({}));
}

TEST(ReadUnicodeCmap, MapsByFormat12GroupsBeyondTheBmp) {
  const Bytes file =
      sfnt({maxp(1000),
            cmap({{3, 10, format12({{'0', '9', 1}, {0x4E00, 0x4E10, 100}, {0x20B9F, 0x20B9F, 999}})}})});
  const auto result = read(file);
  ASSERT_TRUE(std::holds_alternative<UnicodeCmap>(result));
  const UnicodeCmap& map = std::get<UnicodeCmap>(result);
  EXPECT_EQ(map.format(), 12);
  const struct {
    char32_t c;
    std::uint32_t glyph;
  } cases[] = {
      {'0', 1},      {'9', 10},   {'/', 0},       {':', 0},     {0x4E00, 100},
      {0x4E10, 116}, {0x4E11, 0}, {0x20B9F, 999}, {0x20BA0, 0},
  };
  // Glyphs count up within a group: 0x4E10 is 16 after 0x4E00 and gets 100 + 16 = 116. The
  // neighbours just outside each group give 0, and 999 is the last glyph of a font with 1000.
  for (const auto& c : cases) EXPECT_EQ(map.glyph_of(c.c), c.glyph) << static_cast<std::uint32_t>(c.c);
}

TEST(ReadUnicodeCmap, PrefersAFullUnicodeMapAsFreeTypeDoes) {
  const Bytes bmp_only = format4({{'A', 'A', static_cast<std::uint16_t>(1 - 'A'), {}}});
  const Bytes full = format12({{'A', 'A', 2}});
  const struct {
    const char* name;
    std::vector<Subtable> subtables;
    // The competing maps send 'A' to different glyphs, so this number tells which one was chosen.
    // The Macintosh map would give 65, which is why the font claims 300 glyphs.
    std::uint32_t glyph_of_a;
  } cases[] = {
      {"Windows UCS-4 over BMP", {{3, 10, full}, {3, 1, bmp_only}}, 2},
      {"Unicode full repertoire over BMP", {{0, 3, bmp_only}, {0, 4, full}}, 2},
      {"the later of two BMP maps",
       {{0, 3, format4({{'A', 'A', static_cast<std::uint16_t>(3 - 'A'), {}}})}, {3, 1, bmp_only}},
       1},
      {"a readable map over a broken one", {{3, 1, bmp_only}, {3, 10, {0, 12, 0, 0}}}, 1},
      {"a Unicode map over a Macintosh one", {{1, 0, format0()}, {0, 3, bmp_only}}, 1},
  };
  for (const auto& c : cases) {
    const Bytes file = sfnt({maxp(300), cmap(c.subtables)});  // the map views it
    const auto result = read(file);
    // The case with a format 12 map cut to four bytes must get this far: an unreadable subtable is
    // passed over in favour of the next, and the file is refused only when none is left.
    ASSERT_TRUE(std::holds_alternative<UnicodeCmap>(result)) << c.name;
    EXPECT_EQ(std::get<UnicodeCmap>(result).glyph_of('A'), c.glyph_of_a) << c.name;
  }
}

TEST(ReadUnicodeCmap, ReadsTheAskedFaceOfACollection) {
  // Each face maps one letter that the other lacks, so reading the wrong face shows at once.
  const Bytes file = collection({
      {maxp(5), cmap({{3, 1, format4({{'A', 'A', static_cast<std::uint16_t>(1 - 'A'), {}}})}})},
      {maxp(5), cmap({{3, 1, format4({{'B', 'B', static_cast<std::uint16_t>(2 - 'B'), {}}})}})},
  });
  const std::vector<char32_t> a{'A'};
  const std::vector<char32_t> b{'B'};
  const std::span bytes(file.data(), file.size());
  EXPECT_TRUE(font_face_maps_all(bytes, 0, a));
  EXPECT_FALSE(font_face_maps_all(bytes, 0, b));
  EXPECT_TRUE(font_face_maps_all(bytes, 1, b));
  // A named instance of a variable font is its face in the low 16 bits.
  EXPECT_TRUE(font_face_maps_all(bytes, (3 << 16) | 1, b));
  // An empty list does not hide a missing face: the face has to be read before the list counts.
  EXPECT_FALSE(font_face_maps_all(bytes, 2, {}));
}

// The system's fonts, when installed: the test packages bring all three.
std::optional<FontBytes> system_font(const std::string& path) {
  // An absent font gives an empty optional, which the test below reports as a failure and does not
  // skip in silence.
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_whole_file(path);
}

const std::string noto_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string droid_fallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontServesBoard, TakesChineseFontsWithOrWithoutLatinAndNothingElse) {
  const std::vector<char32_t> latin{'A', 'z', '0'};
  const struct {
    std::string path;
    int face;
    // Kept apart from has_latin because the two are independent: the Droid font serves the board
    // without Latin letters, and DejaVu has them but does not serve.
    bool serves_board;
    bool has_latin;
  } cases[] = {
      {noto_cjk, 0, true, true},
      {noto_cjk, 3, true, true},  // the Traditional Chinese face
      {droid_fallback, 0, true, false},
      {dejavu_sans, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " face " + std::to_string(c.face));
    const std::optional<FontBytes> bytes = system_font(c.path);
    if (!bytes) {
      ADD_FAILURE() << "not installed (scripts/lib.sh lists its package)";
      // Goes on with the other fonts, so one missing package does not hide their results.
      continue;
    }
    EXPECT_EQ(font_serves_board(*bytes, c.face), c.serves_board);
    EXPECT_EQ(font_face_maps_all(std::span(bytes->data(), bytes->size()), c.face, latin), c.has_latin);

    // A real font cut inside its header or table directory fails cleanly.
    for (const std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{200}}) {
      EXPECT_FALSE(font_face_maps_all(std::span(bytes->data(), size), c.face, board_chinese_code_points()));
    }
  }
}

TEST(BoardChineseCodePoints, AreTheEastAsianCharactersOfTheTexts) {
  const std::vector<char32_t> code_points = board_chinese_code_points();
  EXPECT_TRUE(std::is_sorted(code_points.begin(), code_points.end()));
  // binary_search gives a meaningful answer only on a sorted list, which the check above
  // establishes.
  const auto holds = [&](char32_t c) {
    return std::binary_search(code_points.begin(), code_points.end(), c);
  };
  EXPECT_TRUE(holds(0x8F09));  // 載
  EXPECT_TRUE(holds(0x5E63));  // 幣, of a currency's name
  EXPECT_TRUE(holds(0xFF1A));  // the full-width colon
  // Latin letters must stay out of the list, or a Chinese font without them, such as the Droid
  // one, would be turned down.
  EXPECT_FALSE(holds('T'));
  EXPECT_FALSE(holds(0x2192)) << "the arrow is the embedded font's";
  EXPECT_FALSE(holds(0x2026)) << "the ellipsis is the embedded font's";
}

}  // namespace
