/*
 * Tests MakePlaylist on a temporary folder tree, checking the name filter, the case-blind sorting,
 * the recursion order and that a link cycle is cut. It also tests that Shuffle gives the same
 * order for the same seed, a different one for another seed, and keeps every song.
 */
#include "tools/qrtplay/playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testsupport/temp_dir.h"

namespace qrtplay {
namespace {

namespace fs = std::filesystem;

TEST(QrtplayPlaylist, FoldersGiveTheirSongsSortedWithoutRegardToCase) {
  playqrt::testing::TempDir dir;
  // "qrt" and "a.qrt.bak" must be left out; "my.tune.qrt" shows that dots earlier in a name do no
  // harm.
  for (const char* name : {"b.QRT", "A.qrt", "my.tune.qrt", "qrt", "a.qrt.bak", "AB/x.qrt", "abc/y.Qrt", "ABD/z.qrt",
                           "abc/deeper/w.qrt"}) {
    fs::create_directories((dir.Path() / name).parent_path());
    dir.Write(name, {'C', 'Q', 'V'});
  }
  // A link inside abc back to the root would make the recursion endless if folders already listed
  // were not skipped.
  fs::create_directory_symlink(dir.Path(), dir.Path() / "abc" / "loop");
  const std::string root = dir.Path().string();
  EXPECT_EQ(MakePlaylist({root}, false).songs,
            (std::vector<std::string>{root + "/A.qrt", root + "/b.QRT", root + "/my.tune.qrt"}));
  // "named.txt" is not a folder, so it passes through as given, last and without an error, even
  // though no such file exists.
  const Playlist deep = MakePlaylist({root + "/", "named.txt"}, true);
  EXPECT_EQ(deep.songs, (std::vector<std::string>{root + "/A.qrt", root + "/b.QRT", root + "/my.tune.qrt",
                                                  root + "/AB/x.qrt", root + "/abc/y.Qrt", root + "/abc/deeper/w.qrt",
                                                  root + "/ABD/z.qrt", "named.txt"}));
  EXPECT_TRUE(deep.errors.empty());
}

TEST(QrtplayPlaylist, ShuffleIsASeededPermutation) {
  std::vector<std::string> songs;
  for (int i = 0; i < 50; ++i) songs.push_back(std::to_string(i));
  std::vector<std::string> one = songs, two = songs, other = songs;
  Shuffle(one, 7);
  Shuffle(two, 7);
  Shuffle(other, 8);
  EXPECT_EQ(one, two);
  EXPECT_NE(one, other);
  EXPECT_NE(one, songs);
  std::sort(one.begin(), one.end());
  std::sort(songs.begin(), songs.end());
  EXPECT_EQ(one, songs);
}

}  // namespace
}  // namespace qrtplay
