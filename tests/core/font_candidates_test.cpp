/*
 * Checks the search for a font with Chinese characters, and the file reader, read_whole_file.
 * find_cjk_font gets its file reads, its system fallback and its usability check from outside, so
 * most tests run it on FakeFiles, which holds files in memory and records the paths asked for. The
 * expected order is the fixed paths first, then the fallback, ending at the first usable face. The
 * ReadWholeFile tests use real files in a temporary directory.
 */
#include "core/font_candidates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A file system of named files; a usable font is one whose first byte is 'F'
// and whose second byte, if present, is the face index it offers.
struct FakeFiles {
  std::map<std::string, FontBytes> files;
  // Paths in the order they were asked for, including those with no file, so a test can check
  // where the search stopped.
  std::vector<std::string> reads;
  std::optional<FontFileRef> fallback;
  int fallback_calls = 0;

  // The two functions keep a pointer to this object, so it must outlive the FontSearch. Files and
  // fallback are looked up at the time of the call and may be set after search() returns.
  FontSearch search() {
    return FontSearch{
        [this](const std::string& path) -> std::optional<FontBytes> {
          reads.push_back(path);
          const auto it = files.find(path);
          if (it == files.end()) return std::nullopt;
          return it->second;
        },
        [this] {
          ++fallback_calls;
          return fallback;
        },
    };
  }
};

// Face 0 needs just the leading 'F'; another face must also match the second byte. So {'F', 2}
// serves faces 0 and 2, but not 3.
const FontFaceCheck fake_check = [](const FontBytes& bytes, int face_index) {
  return !bytes.empty() && bytes[0] == 'F' && (face_index == 0 || (bytes.size() > 1 && bytes[1] == face_index));
};

const FontBytes usable_font{'F'};
const FontBytes damaged_font{'x', 'y'};

// The first count entries of the real candidate list, for comparison with the recorded reads. The
// count must not exceed the list's length.
std::vector<std::string> fixed_paths(std::size_t count) {
  return {cjk_font_paths.begin(), cjk_font_paths.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(FindCjkFont, TriesTheFixedPathsInOrderAndStopsAtTheFirstUsable) {
  FakeFiles fs;
  // The second byte sets this content apart from the other usable font, so the check on the bytes
  // shows which file they came from.
  fs.files["/System/Library/Fonts/PingFang.ttc"] = FontBytes{'F', 'p'};
  fs.files["/System/Library/Fonts/Hiragino Sans GB.ttc"] = usable_font;
  fs.fallback = FontFileRef{"/usr/share/fonts/noto.ttc", 2};

  const std::optional<FoundFont> found = find_cjk_font(fs.search(), fake_check);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, "/System/Library/Fonts/PingFang.ttc");
  EXPECT_EQ(found->face_index, 0);
  EXPECT_EQ(found->bytes, (FontBytes{'F', 'p'}));
  EXPECT_EQ(fs.reads, fixed_paths(5));  // the later candidate is never read
  EXPECT_EQ(fs.fallback_calls, 0);
}

TEST(FindCjkFont, SkipsUnreadableAndUnusableFiles) {
  FakeFiles fs;
  // Two ways to be unusable: wrong content, and a file that can be read but is empty. The third
  // candidate has no file at all, and the fourth is the first to serve.
  fs.files["C:\\Windows\\Fonts\\msjh.ttc"] = damaged_font;
  fs.files["C:\\Windows\\Fonts\\msjhl.ttc"] = FontBytes{};
  fs.files["C:\\Windows\\Fonts\\simhei.ttf"] = usable_font;

  const std::optional<FoundFont> found = find_cjk_font(fs.search(), fake_check);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, "C:\\Windows\\Fonts\\simhei.ttf");
  EXPECT_EQ(fs.reads, fixed_paths(4));
}

TEST(FindCjkFont, UsesTheSystemFallbackWithItsFaceIndex) {
  FakeFiles fs;
  fs.files["/usr/share/fonts/noto.ttc"] = FontBytes{'F', 2};
  fs.fallback = FontFileRef{"/usr/share/fonts/noto.ttc", 2};

  const std::optional<FoundFont> found = find_cjk_font(fs.search(), fake_check);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, "/usr/share/fonts/noto.ttc");
  EXPECT_EQ(found->face_index, 2);
  EXPECT_EQ(found->bytes, (FontBytes{'F', 2}));
  // The fallback is read after the six fixed candidates have failed.
  std::vector<std::string> expected_reads = fixed_paths(6);
  expected_reads.push_back("/usr/share/fonts/noto.ttc");
  EXPECT_EQ(fs.reads, expected_reads);
}

TEST(FindCjkFont, FindsNothingWhenNoCandidateServes) {
  const struct {
    const char* name;
    std::optional<FontFileRef> fallback;
    std::map<std::string, FontBytes> files;
  } cases[] = {
      {"no files, no fallback", std::nullopt, {}},
      {"fallback unreadable", FontFileRef{"/nowhere.ttf", 0}, {}},
      {"fallback face unusable", FontFileRef{"/f.ttc", 3}, {{"/f.ttc", FontBytes{'F', 2}}}},
      {"only damaged files", std::nullopt, {{"C:\\Windows\\Fonts\\msyh.ttc", damaged_font}}},
  };
  for (const auto& c : cases) {
    FakeFiles fs;
    fs.files = c.files;
    fs.fallback = c.fallback;
    EXPECT_FALSE(find_cjk_font(fs.search(), fake_check).has_value()) << c.name;
  }

  // An empty fallback function is allowed.
  FakeFiles fs;
  FontSearch search = fs.search();
  // An empty std::function throws when called, so the search must test for it before using the
  // fallback.
  search.system_fallback = nullptr;
  EXPECT_FALSE(find_cjk_font(search, fake_check).has_value());
  EXPECT_EQ(fs.reads, fixed_paths(6));
}

TEST(FindCjkFont, ReadsAFixedPathAtMostOnceEvenWhenTheFallbackNamesIt) {
  const std::string pingfang = "/System/Library/Fonts/PingFang.ttc";
  FakeFiles fs;
  // The checker below wants the face index to equal the second byte, so face 0 fails when this
  // file comes up as a fixed path and face 1 passes when the fallback names it. The checker reads
  // that byte without a size check, so a file in this test needs at least two bytes.
  fs.files[pingfang] = FontBytes{'x', 1};  // face 0 unusable to the checker below
  fs.fallback = FontFileRef{pingfang, 1};
  const std::optional<FoundFont> found = find_cjk_font(
      fs.search(), [](const FontBytes& bytes, int face_index) { return face_index == bytes[1]; });
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, pingfang);
  EXPECT_EQ(found->face_index, 1);
  EXPECT_EQ(found->bytes, (FontBytes{'x', 1}));
  // Six reads and no seventh: the bytes from the earlier read must be used again for the
  // fallback's face.
  EXPECT_EQ(fs.reads, fixed_paths(6));
}

class ReadWholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory's name, so the tests of this fixture do not share
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("tessavo_read_whole_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(ReadWholeFile, ReturnsEveryByte) {
  // Larger than one read chunk and with bytes a text mode would mangle.
  std::vector<unsigned char> content(200'000);
  // 7919 is odd, so 256 consecutive indices give 256 different byte values, zero among them,
  // before the pattern repeats.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>((i * 7919) % 256);
  content[0] = '\r';
  content[1] = '\n';
  // On Windows a text-mode read takes 0x1A for the end of the file and turns the CR LF before it
  // into a single LF.
  content[2] = 0x1A;
  const auto path = dir / "font.ttc";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is read back.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

  EXPECT_EQ(read_whole_file(path.string()), FontBytes(content));

  const auto empty = dir / "empty.ttf";
  std::ofstream(empty, std::ios::binary).flush();
  // An empty file is a successful read of no bytes, distinct from the missing result that a failed
  // read gives.
  EXPECT_EQ(read_whole_file(empty.string()), FontBytes{});
}

TEST_F(ReadWholeFile, FailsForMissingFilesAndDirectories) {
  EXPECT_FALSE(read_whole_file((dir / "missing.ttc").string()).has_value());
  // On some systems a directory can be opened like a file and fails at the first read, so a
  // successful open does not prove that there is content.
  EXPECT_FALSE(read_whole_file(dir.string()).has_value());
  EXPECT_FALSE(read_whole_file("").has_value());
}

}  // namespace
