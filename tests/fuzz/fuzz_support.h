#pragma once
// Small, deliberately naive references the fuzz targets compare the core
// against. They are written from the definitions, not from the core's code,
// so that a shared mistake is unlikely; speed does not matter here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// Stops the run with a message; libFuzzer records the input that got here.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// The well-formed byte sequences of the Unicode standard (Table 3-7): lead
// byte range, then the allowed range of each later byte.
struct SequenceForm {
  std::uint8_t lead_low, lead_high;
  std::uint8_t ranges[3][2];
  std::size_t length;
};

inline constexpr SequenceForm sequence_forms[] = {
    {0x00, 0x7F, {}, 1},
    {0xC2, 0xDF, {{0x80, 0xBF}}, 2},
    {0xE0, 0xE0, {{0xA0, 0xBF}, {0x80, 0xBF}}, 3},
    {0xE1, 0xEC, {{0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {0xED, 0xED, {{0x80, 0x9F}, {0x80, 0xBF}}, 3},
    {0xEE, 0xEF, {{0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {0xF0, 0xF0, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {0xF1, 0xF3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {0xF4, 0xF4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
};

// How many bytes from `pos` on agree with the form of their lead byte (0 when
// no form starts with that byte), and the form's full length.
struct FormMatch {
  std::size_t matched = 0;
  std::size_t length = 0;
};

inline FormMatch match_form(std::string_view s, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  for (const SequenceForm& form : sequence_forms) {
    if (at(pos) < form.lead_low || at(pos) > form.lead_high) continue;
    std::size_t k = 1;
    while (k < form.length && pos + k < s.size() && at(pos + k) >= form.ranges[k - 1][0] &&
           at(pos + k) <= form.ranges[k - 1][1]) {
      ++k;
    }
    return {k, form.length};
  }
  return {};
}

// Length of the well-formed sequence at `pos`, or 0 when there is none.
inline std::size_t well_formed_length(std::string_view s, std::size_t pos) {
  const FormMatch m = match_form(s, pos);
  return m.length != 0 && m.matched == m.length ? m.length : 0;
}

// Length of the maximal subpart at `pos`, where no well-formed sequence
// starts: the longest prefix of some well-formed sequence, at least 1 byte.
inline std::size_t maximal_subpart_length(std::string_view s, std::size_t pos) {
  const FormMatch m = match_form(s, pos);
  return m.matched == 0 ? 1 : m.matched;
}

inline bool is_valid_utf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = well_formed_length(s, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// Lossy decoding by the standard's recommended practice, as a reference.
inline std::string reference_decode(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = well_formed_length(s, pos);
    if (n != 0) {
      out.append(s.substr(pos, n));
      pos += n;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += maximal_subpart_length(s, pos);
    }
  }
  return out;
}

// Code points of valid UTF-8 text.
inline std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[pos]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[pos + k]) & 0x3F);
    out.push_back(c);
    pos += n;
  }
  return out;
}

inline bool white_space(char32_t c) {
  static constexpr char32_t list[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,
                                      0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                      0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                                      0x3000};
  for (char32_t w : list) {
    if (w == c) return true;
  }
  return false;
}

// `s` (valid UTF-8) without white space at either end.
inline std::string reference_trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  const auto cp_length = [](std::uint8_t b) -> std::size_t { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; };
  while (begin < end) {
    const std::size_t n = cp_length(static_cast<std::uint8_t>(s[begin]));
    if (!white_space(code_points(s.substr(begin, n))[0])) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t start = end - 1;
    while ((static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    if (!white_space(code_points(s.substr(start, end - start))[0])) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

// The number syntax the program accepts: optional sign, then digits with at
// most one point and at least one digit, optional exponent with digits; or
// inf, infinity, nan in any case. Read with strtod once the syntax passed.
inline std::optional<double> reference_number(std::string_view text) {
  std::string t(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::string word;
  for (std::size_t k = i; k < t.size(); ++k) {
    const char c = t[k];
    word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  const bool is_word = word == "inf" || word == "infinity" || word == "nan";
  if (!is_word) {
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < t.size() && t[i] == '.') ++i;
    while (digit(i)) ++i, ++digits;
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digit(i)) return std::nullopt;
      while (digit(i)) ++i;
    }
    if (i != t.size()) return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  check(end == t.c_str() + t.size(), "strtod stops inside text the syntax accepted");
  return value;
}

// Same double, or both NaN; the sign of a zero counts.
inline bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace fuzz_support
