#include "core/font_face_check.h"

#include <optional>
#include <string_view>

namespace {

// Big-endian reads that answer none instead of reading past the end. Offsets
// are 64-bit before they are compared, so no sum of file values can wrap.
struct Reader {
  std::span<const unsigned char> bytes;

  [[nodiscard]] bool has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes.size() && count <= bytes.size() - offset;
  }
  [[nodiscard]] std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
  }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
  }
};

constexpr std::uint32_t tag(std::string_view name) {
  return (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}

constexpr bool is_sfnt_version(std::uint32_t version) {
  return version == 0x00010000 || version == tag("OTTO") || version == tag("true");
}

// Where a face's table directory starts: the file's start for a single font,
// the collection's offset for the face otherwise.
std::variant<std::uint64_t, FontFaceError> face_offset(const Reader& file, int face_index) {
  const std::optional<std::uint32_t> version = file.u32(0);
  if (!version) return FontFaceError::not_a_font;
  const auto face = static_cast<std::uint32_t>(face_index) & 0xFFFF;
  if (is_sfnt_version(*version)) {
    if (face != 0) return FontFaceError::no_such_face;
    return std::uint64_t{0};
  }
  if (*version != tag("ttcf")) return FontFaceError::not_a_font;
  const std::optional<std::uint32_t> face_count = file.u32(8);
  if (!face_count) return FontFaceError::not_a_font;
  if (face >= *face_count) return FontFaceError::no_such_face;
  const std::optional<std::uint32_t> offset = file.u32(12 + std::uint64_t{4} * face);
  if (!offset) return FontFaceError::not_a_font;
  const std::optional<std::uint32_t> face_version = file.u32(*offset);
  if (!face_version || !is_sfnt_version(*face_version)) return FontFaceError::not_a_font;
  return std::uint64_t{*offset};
}

struct TableSpan {
  std::uint64_t offset;
  std::uint64_t length;
};

// The face's table `wanted`: none when absent, an error when the directory
// itself or the table's record points outside the file.
std::variant<std::optional<TableSpan>, FontFaceError> find_table(const Reader& file, std::uint64_t directory,
                                                                 std::uint32_t wanted) {
  const std::optional<std::uint16_t> table_count = file.u16(directory + 4);
  if (!table_count || !file.has(directory + 12, std::uint64_t{16} * *table_count)) {
    return FontFaceError::bad_table_directory;
  }
  for (std::uint64_t i = 0; i < *table_count; ++i) {
    const std::uint64_t record = directory + 12 + 16 * i;
    if (file.u32(record) != wanted) continue;
    const std::uint32_t offset = *file.u32(record + 8);
    const std::uint32_t length = *file.u32(record + 12);
    if (!file.has(offset, length)) return FontFaceError::bad_table_directory;
    return std::optional(TableSpan{offset, length});
  }
  return std::optional<TableSpan>{};
}

constexpr std::uint16_t platform_unicode = 0;
constexpr std::uint16_t platform_windows = 3;

// Records FreeType counts as a map of all of Unicode; it picks those first.
constexpr bool is_full_unicode(std::uint16_t platform, std::uint16_t encoding) {
  return (platform == platform_windows && encoding == 10) || (platform == platform_unicode && encoding == 4);
}

// Any Unicode record. Platform 0 encoding 5 holds variation sequences
// (format 14), which are no character map of their own.
constexpr bool is_unicode(std::uint16_t platform, std::uint16_t encoding) {
  return (platform == platform_unicode && encoding != 5) ||
         (platform == platform_windows && (encoding == 1 || encoding == 10));
}

// The formats read here, with their fixed parts within the table: format 4's
// four arrays of segments, format 12's groups.
bool subtable_is_readable(const Reader& cmap, std::uint64_t offset, std::uint16_t format) {
  if (format == 4) {
    const std::optional<std::uint16_t> segments_x2 = cmap.u16(offset + 6);
    return segments_x2 && *segments_x2 % 2 == 0 && cmap.has(offset + 14, std::uint64_t{4} * *segments_x2 + 2);
  }
  if (format == 12) {
    const std::optional<std::uint32_t> groups = cmap.u32(offset + 12);
    return groups && cmap.has(offset + 16, std::uint64_t{12} * *groups);
  }
  return false;
}

}  // namespace

std::variant<UnicodeCmap, FontFaceError> read_unicode_cmap(std::span<const unsigned char> file,
                                                           int face_index) {
  const Reader reader{file};
  if (face_index < 0) return FontFaceError::no_such_face;
  const auto directory = face_offset(reader, face_index);
  if (const auto* error = std::get_if<FontFaceError>(&directory)) return *error;
  const std::uint64_t start = std::get<std::uint64_t>(directory);

  const auto maxp = find_table(reader, start, tag("maxp"));
  if (const auto* error = std::get_if<FontFaceError>(&maxp)) return *error;
  const std::optional<TableSpan> maxp_span = std::get<std::optional<TableSpan>>(maxp);
  if (!maxp_span || maxp_span->length < 6) return FontFaceError::no_glyph_count;
  const std::uint16_t glyph_count = *reader.u16(maxp_span->offset + 4);

  const auto cmap = find_table(reader, start, tag("cmap"));
  if (const auto* error = std::get_if<FontFaceError>(&cmap)) return *error;
  const std::optional<TableSpan> cmap_span = std::get<std::optional<TableSpan>>(cmap);
  if (!cmap_span) return FontFaceError::no_cmap;
  const Reader table{file.subspan(cmap_span->offset, cmap_span->length)};
  const std::optional<std::uint16_t> record_count = table.u16(2);
  if (!record_count || !table.has(4, std::uint64_t{8} * *record_count)) return FontFaceError::no_cmap;

  for (const bool full_repertoire : {true, false}) {
    for (std::uint64_t i = *record_count; i-- > 0;) {
      const std::uint64_t record = 4 + 8 * i;
      const std::uint16_t platform = *table.u16(record);
      const std::uint16_t encoding = *table.u16(record + 2);
      const bool wanted =
          full_repertoire ? is_full_unicode(platform, encoding) : is_unicode(platform, encoding);
      if (!wanted) continue;
      const std::uint32_t offset = *table.u32(record + 4);
      const std::optional<std::uint16_t> format = table.u16(offset);
      if (!format || !subtable_is_readable(table, offset, *format)) continue;
      return UnicodeCmap(table.bytes, offset, *format, glyph_count);
    }
  }
  return FontFaceError::no_unicode_cmap;
}

std::uint32_t UnicodeCmap::glyph_of(char32_t c) const {
  const std::uint32_t glyph = subtable_format == 4 ? format4_glyph(c) : format12_glyph(c);
  return glyph < glyphs ? glyph : 0;
}

bool UnicodeCmap::maps_all(std::span<const char32_t> code_points) const {
  for (const char32_t c : code_points) {
    if (glyph_of(c) == 0) return false;
  }
  return true;
}

// Segments of 16-bit code points, sorted by their end; a segment maps by an
// offset into the glyph index array, or by adding its delta modulo 65536.
std::uint32_t UnicodeCmap::format4_glyph(char32_t c) const {
  if (c > 0xFFFF) return 0;
  const Reader cmap{table};
  const std::uint64_t segments = *cmap.u16(offset + 6) / 2;
  const std::uint64_t ends = offset + 14;
  const std::uint64_t starts = ends + 2 * segments + 2;
  const std::uint64_t deltas = starts + 2 * segments;
  const std::uint64_t range_offsets = deltas + 2 * segments;
  for (std::uint64_t i = 0; i < segments; ++i) {
    if (c > *cmap.u16(ends + 2 * i)) continue;
    const std::uint16_t start = *cmap.u16(starts + 2 * i);
    if (c < start) return 0;
    const std::uint16_t delta = *cmap.u16(deltas + 2 * i);
    const std::uint64_t range_offset_at = range_offsets + 2 * i;
    const std::uint16_t range_offset = *cmap.u16(range_offset_at);
    if (range_offset == 0) return (c + delta) & 0xFFFF;
    // FreeType takes this offset for a broken segment.
    if (range_offset == 0xFFFF) return 0;
    // The offset counts from the range offset's own place in the table.
    const std::optional<std::uint16_t> glyph =
        cmap.u16(range_offset_at + range_offset + 2 * std::uint64_t{c - start});
    if (!glyph || *glyph == 0) return 0;
    return (*glyph + delta) & 0xFFFF;
  }
  return 0;
}

// Groups of consecutive code points mapped to consecutive glyphs, sorted by
// their first code point.
std::uint32_t UnicodeCmap::format12_glyph(char32_t c) const {
  const Reader cmap{table};
  const std::uint64_t group_count = *cmap.u32(offset + 12);
  std::uint64_t low = 0;
  std::uint64_t high = group_count;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    const std::uint64_t group = offset + 16 + 12 * middle;
    const std::uint32_t first = *cmap.u32(group);
    const std::uint32_t last = *cmap.u32(group + 4);
    if (c < first) {
      high = middle;
    } else if (c > last) {
      low = middle + 1;
    } else {
      const std::uint64_t glyph = std::uint64_t{*cmap.u32(group + 8)} + (c - first);
      return glyph > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(glyph);
    }
  }
  return 0;
}

bool font_face_maps_all(std::span<const unsigned char> file, int face_index,
                        std::span<const char32_t> code_points) {
  const auto cmap = read_unicode_cmap(file, face_index);
  const auto* map = std::get_if<UnicodeCmap>(&cmap);
  return map != nullptr && map->maps_all(code_points);
}
