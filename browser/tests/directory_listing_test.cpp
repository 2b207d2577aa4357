/*
 * Tests the directory listing in fresh temporary folders: caption order and shortening, the
 * 1023-entry cap, drive entries from a fake drive query, the root without a parent entry, failed
 * directory changes, EntryLess, SplitPath with POSIX and Windows separators, and the downward
 * drive search.
 */
#include "browser/directory_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hostio/file_io.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

// Drives answer as the fake says; the fake notes which it was asked about.
class FakeDrives : public DriveQuery {
 public:
  // Drive numbers start at 1 for A; each query appends its letter to asked_, mutable because
  // DriveAnswers is const, so a test can check the order of queries.
  explicit FakeDrives(std::string answering) : answering_(std::move(answering)) {}
  bool DriveAnswers(int drive) const override {
    const char letter = static_cast<char>('A' + drive - 1);
    asked_ += letter;
    return answering_.find(letter) != std::string::npos;
  }
  const std::string& Asked() const { return asked_; }

 private:
  std::string answering_;
  mutable std::string asked_;
};

// Runs each test inside a fresh folder and goes back afterwards.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The listing functions work on the current directory, so each test moves into its own folder.
    fs::current_path(dir_.Path());
  }
  void TearDown() override { fs::current_path(previous_); }

  static void Touch(const std::string& name) { std::ofstream(name) << "x"; }

  static std::vector<std::string> Captions(const DirectoryListing& listing) {
    std::vector<std::string> captions;
    for (const auto& e : listing.Entries) captions.push_back(e.caption);
    return captions;
  }

  testing::TempDir dir_;
  fs::path previous_;
};

// Captions compare uppercased with their brackets, so <A-B> precedes <AB> ('-' is below 'B') and
// <AB> precedes <abc> ('>' is below 'C'); Song.qrt precedes SONG2.QRT because '.' is below '2'.
TEST_F(Listing, DirectoriesFirstThenSongsInCaseBlindOrder) {
  for (const char* d : {"ABD", "abc", "AB", "A-B"}) fs::create_directory(d);
  const std::string longDir(80, 'd');
  fs::create_directory(longDir);
  const std::string longSong = std::string(96, 'z') + ".qrt";  // 100 characters
  for (const std::string& f : {std::string("Song.qrt"), std::string("SONG2.QRT"), std::string("x.Qrt"),
                               std::string("qrt"), std::string("a.qrt.bak"), std::string("my.tune.qrt"),
                               std::string("b.QRT"), std::string("A.qrt"), std::string(".hidden.qrt"), longSong}) {
    Touch(f);
  }
  ASSERT_EQ(::mkfifo("pipe.qrt", 0600), 0);  // opening it would block: never listed

  DirectoryListing listing;
  InitBrowser(listing);
  // qrt is shorter than the extension and a.qrt.bak ends otherwise, so neither is listed; names
  // starting with a dot are kept, and .hidden.qrt sorts first among songs because '.' is below the
  // letters.
  const std::vector<std::string> expected = {
      "<..>", "<A-B>", "<AB>", "<abc>", "<ABD>", "<" + std::string(74, 'd') + "..>",
      ".hidden.qrt", "A.qrt", "b.QRT", "my.tune.qrt", "Song.qrt", "SONG2.QRT", "x.Qrt",
      std::string(76, 'z') + "..",
  };
  EXPECT_EQ(Captions(listing), expected);
  EXPECT_EQ(listing.Entries.back().name, longSong) << "names are kept whole";
  // The 100-character song keeps 76 characters plus '..', 78 in all; the 80-character directory
  // keeps 74 inside its brackets.
  EXPECT_EQ(listing.Entries.back().caption.size(), 78u);
  EXPECT_EQ(listing.Entries[5].name, longDir);
  EXPECT_EQ(listing.Entries[0].isdir, 1);
  EXPECT_EQ(listing.Entries[6].isdir, 0);
  EXPECT_EQ(listing.StartDir, fs::current_path().string());
}

TEST_F(Listing, AtMost1023EntriesWithDirectoriesFirst) {
  for (int i = 0; i < 1030; ++i) fs::create_directory("d" + std::to_string(i));
  Touch("song.qrt");
  DirectoryListing listing;
  InitBrowser(listing);
  // Directories are scanned before songs, so 1030 folders plus the parent entry fill all 1023
  // places and song.qrt never gets one.
  ASSERT_EQ(listing.EntryCount(), MaxListedEntries);
  for (const auto& e : listing.Entries) EXPECT_EQ(e.isdir, 1) << e.name;
}

// Drive entries come after the sort, in letter order, and also after a full
// listing; the listing keeps them when it is built again elsewhere.
TEST_F(Listing, DriveEntriesFollowTheSortedListing) {
  fs::create_directory("zeta");
  Touch("a.qrt");
  const FakeDrives drives("CD");
  DirectoryListing listing;
  InitBrowser(listing, drives);
  // Only C and D answer, but the count runs from A up to the highest one, D, so four drive entries
  // appear.
  EXPECT_EQ(listing.DriveCount, 4);
  const std::vector<std::string> expected = {"<..>", "<zeta>", "a.qrt", "<A:>", "<B:>", "<C:>", "<D:>"};
  EXPECT_EQ(Captions(listing), expected);
  for (size_t i = 3; i < expected.size(); ++i) {
    EXPECT_EQ(listing.Entries[i].isdir, 1);
    EXPECT_EQ(listing.Entries[i].name, std::string(1, static_cast<char>('A' + i - 3)) + ":");
  }
  ASSERT_TRUE(ChangeDirectory("zeta"));
  // DriveCount is kept, so rebuilding inside the empty zeta still ends with the same four drives.
  BuildListing(listing);
  EXPECT_EQ(Captions(listing), (std::vector<std::string>{"<..>", "<A:>", "<B:>", "<C:>", "<D:>"}));
  ASSERT_TRUE(ChangeDirectory(".."));

  for (int i = 0; i < 1030; ++i) fs::create_directory("d" + std::to_string(i));
  BuildListing(listing);
  // The cap covers folders and songs only; drives are added after it, giving 1023 + 4 entries.
  ASSERT_EQ(listing.EntryCount(), MaxListedEntries + 4);
  EXPECT_EQ(listing.Entries[MaxListedEntries].caption, "<A:>");
  EXPECT_EQ(listing.Entries.back().caption, "<D:>");
}

TEST_F(Listing, RootHasNoParentEntry) {
  DirectoryListing listing;
  InitBrowser(listing);
  // At / no .. entry may appear, and DoneBrowser must still return to the start folder.
  ASSERT_TRUE(ChangeDirectory("/"));
  BuildListing(listing);
  ASSERT_FALSE(listing.Entries.empty());
  for (const auto& e : listing.Entries) EXPECT_NE(e.name, "..");
  DoneBrowser(listing);
  EXPECT_EQ(fs::current_path(), dir_.Path());
}

TEST_F(Listing, DirectoryThatCannotBeEnteredLeavesTheCurrentOne) {
  Touch("file.qrt");
  for (const char* target : {"missing", "file.qrt"}) {
    // A missing name and a regular file both fail, and the current directory stays put.
    EXPECT_FALSE(ChangeDirectory(target)) << target;
    EXPECT_EQ(fs::current_path(), dir_.Path()) << target;
  }
  fs::create_directory("sub");
  EXPECT_TRUE(ChangeDirectory("sub"));
  EXPECT_TRUE(ChangeDirectory(".."));
  EXPECT_EQ(fs::current_path(), dir_.Path());
}

TEST_F(Listing, LeavingFailsWithPathNotFoundWhenTheStartDirectoryIsGone) {
  fs::create_directory("start");
  fs::current_path("start");
  DirectoryListing listing;
  InitBrowser(listing);
  fs::current_path(dir_.Path());
  // Removing the start folder after leaving it makes DoneBrowser's change back fail, which must
  // throw rather than pass silently.
  fs::remove("start");
  try {
    DoneBrowser(listing);
    FAIL() << "expected a file failure";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.Number(), PathNotFound);
  }
}

// Directories precede songs whatever their names; names equal except for case are not less in
// either order.
TEST(EntryLess, Order) {
  const struct {
    dirrec a, b;
    bool less;
  } cases[] = {
      {{1, "AB", "<AB>"}, {1, "abc", "<abc>"}, true},
      {{1, "abc", "<abc>"}, {1, "ABD", "<ABD>"}, true},
      {{1, "A-B", "<A-B>"}, {1, "A", "<A>"}, true},
      {{1, "..", "<..>"}, {1, "0", "<0>"}, true},
      {{0, "A.qrt", "A.qrt"}, {0, "b.QRT", "b.QRT"}, true},
      {{0, "a.qrt", "a.qrt"}, {1, "z", "<z>"}, false},
      {{1, "z", "<z>"}, {0, "a.qrt", "a.qrt"}, true},
      {{0, "ab.qrt", "ab.qrt"}, {0, "AB.QRT", "AB.QRT"}, false},
      {{0, "\xE9.qrt", "\xE9.qrt"}, {0, "z.qrt", "z.qrt"}, false},  // bytes compare unsigned
  };
  // Byte 0xE9 exceeds every ASCII letter, so that song sorts after z.qrt.
  for (const auto& c : cases) EXPECT_EQ(EntryLess(c.a, c.b), c.less) << c.a.caption << " vs " << c.b.caption;
}

// Only the last separator ends the folder part and only the last dot in the remainder starts the
// extension, so dir.v2/file has none; with '/' alone, backslashes and colons stay in the name.
TEST(SplitPath, BareNamesAndPaths) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"song.qrt", "", "song", ".qrt"},
      {"my.tune.qrt", "", "my.tune", ".qrt"},
      {"noext", "", "noext", ""},
      {"/home/me/songs/a.QRT", "/home/me/songs/", "a", ".QRT"},
      {"dir.v2/file", "dir.v2/", "file", ""},
      {"back\\slash.qrt", "", "back\\slash", ".qrt"},
      {"c:tune.qrt", "", "c:tune", ".qrt"},
  };
  for (const auto& c : cases) {
    SplitPathResult parts = SplitPath(c.path, "/");
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

// Windows paths: either slash ends a folder, and so does a drive's colon.
TEST(SplitPath, WindowsSeparators) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\Music\\a.QRT", "C:\\Music\\", "a", ".QRT"},
      {"c:tune.qrt", "c:", "tune", ".qrt"},
      {"D:/mixed\\my.tune.qrt", "D:/mixed\\", "my.tune", ".qrt"},
      {"\\\\server\\share\\x.qrt", "\\\\server\\share\\", "x", ".qrt"},
      {"dir.v2\\noext", "dir.v2\\", "noext", ""},
  };
  for (const auto& c : cases) {
    // Adding backslash and colon as separators moves a drive prefix, and a UNC server and share,
    // into the folder part.
    SplitPathResult parts = SplitPath(c.path, "\\/:");
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

// The search stops at the first answer going down from Z, so the asked letters show how far it
// went; all 26 are asked only when none or only A answers.
TEST(DriveCount, FoundFromZDownAtTheFirstDriveThatAnswers) {
  const struct {
    const char* answering;
    int count;
    const char* asked;
  } cases[] = {
      {"CD", 4, "ZYXWVUTSRQPONMLKJIHGFED"},           // A and B absent, still listed
      {"", 0, "ZYXWVUTSRQPONMLKJIHGFEDCBA"},          // no drive: no entries
      {"Z", 26, "Z"},                                 // Wine's Z: alone lists all 26
      {"A", 1, "ZYXWVUTSRQPONMLKJIHGFEDCBA"},
      {"CM", 13, "ZYXWVUTSRQPONM"},                   // gaps below the highest do not matter
  };
  for (const auto& c : cases) {
    FakeDrives drives(c.answering);
    EXPECT_EQ(FindDriveCount(drives), c.count) << c.answering;
    EXPECT_EQ(drives.Asked(), c.asked) << c.answering;
  }
}

// The POSIX drive query never answers, so this host lists no drive entries.
TEST(DriveCount, ThisSystemHasNoDriveLetters) { EXPECT_EQ(FindDriveCount(SystemDrives()), 0); }

}  // namespace
}  // namespace playqrt
