// The Windows implementations of the host layer, run under Wine by the Linux
// build (and on Windows itself): wide names, the system's error codes, the
// output targets' Windows forms, and the drive query.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "browser/directory_listing.h"
#include "hostio/file_io.h"
#include "hostio/output_file.h"
#include "hostio/windows_host.h"

namespace playqrt {
namespace {

// A fresh folder under the temporary folder, entered for the test and
// removed afterwards with everything in it.
class WindowsHost : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
    folder_ = Utf8Path(base) + "playqrt-host-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryW(WidePath(folder_).c_str(), nullptr));
    ASSERT_TRUE(ChangeDirectory(folder_));
  }
  void TearDown() override {
    ChangeDirectory("..");
    RemoveAll(WidePath(folder_));
  }

  static void RemoveAll(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveAll(full);
        } else {
          SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    OutputFile file(name);
    file.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    file.Commit();
  }
  static std::string ReadFile(const std::string& name) {
    const FileBytes bytes = ReadWholeFile(name);
    return std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
  }
  // Every name in the folder, as the listing's host layer reports them.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    ForEachEntry([&](const std::string& name, EntryKind kind) {
      if (kind != EntryKind::Directory) names.push_back(name);
    });
    return names;
  }

  std::string folder_;
};

// Names beyond every code page: written, listed and read back by the same
// bytes, also one with an unpaired surrogate where the file system holds it
// (NTFS does; Wine keeps names as UTF-8 on a Unix file system, which cannot).
TEST_F(WindowsHost, UnicodeNamesAreWrittenListedAndOpened) {
  std::vector<std::string> names = {
      "M\xC3\xBCller.qrt",                  // in code page 437
      "\xE6\x97\xA5\xE6\x9C\xAC.qrt",        // in no Western code page
      "\xF0\x9F\x8E\xB5 tune.qrt",           // beyond the 16-bit plane
  };
  const std::wstring odd = L"odd\xD800.qrt";
  if (HANDLE probe = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    DeleteFileW(odd.c_str());
    names.push_back("odd\xED\xA0\x80.qrt");
  }
  for (const std::string& name : names) WriteFile(name, "TQV" + name);
  std::vector<std::string> listed = Names();
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (const std::string& name : names) EXPECT_EQ(ReadFile(name), "TQV" + name);

  DirectoryListing listing;
  InitBrowser(listing);
  bool shown = false;
  for (const dirrec& entry : listing.Entries) shown = shown || entry.caption == "M\x81ller.qrt";
  EXPECT_TRUE(shown) << "captions are in code page 437";
}

TEST_F(WindowsHost, FailuresCarryTheProgramsNumbers) {
  CreateDirectoryW(L"folder", nullptr);
  const struct {
    std::string path;
    int number;
  } cases[] = {
      {"missing.qrt", FileNotFound},
      {"no-such-folder\\song.qrt", PathNotFound},
      {"folder", AccessDenied},
  };
  for (const auto& c : cases) {
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.Number(), c.number) << c.path << ": " << failure.what();
      EXPECT_EQ(failure.Path(), c.path);
    }
  }
  try {
    ReadWholeFile("folder");
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.HostError(), EISDIR) << "clients tell a folder by its errno on every system";
  }
}

// The finished file replaces the old one in one step; until Commit the old
// one is untouched and the temporary file sits beside it, and an output
// given up removes its temporary file.
TEST_F(WindowsHost, TargetsAreReplacedOnlyWhenComplete) {
  WriteFile("out.wav", "old");
  {
    OutputFile file("out.wav");
    file.Write({reinterpret_cast<const uint8_t*>("new bytes"), 9});
    file.WriteAt(0, {reinterpret_cast<const uint8_t*>("N"), 1});
    EXPECT_EQ(ReadFile("out.wav"), "old");
    EXPECT_EQ(Names().size(), 2u) << "the temporary file lies in the target's folder";
    file.Commit();
  }
  EXPECT_EQ(ReadFile("out.wav"), "New bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});
  {
    OutputFile unfinished("out.wav");
    unfinished.Write({reinterpret_cast<const uint8_t*>("half"), 4});
  }
  EXPECT_EQ(ReadFile("out.wav"), "New bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});
}

TEST_F(WindowsHost, TargetsThatCannotBeWrittenFailBeforeAnyWork) {
  WriteFile("locked.wav", "keep");
  SetFileAttributesW(L"locked.wav", FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(L"folder", nullptr);
  const struct {
    std::string path;
    int number;
  } cases[] = {
      {"locked.wav", AccessDenied},
      {"folder", AccessDenied},
      {"no-such-folder\\out.wav", PathNotFound},
  };
  for (const auto& c : cases) {
    try {
      OutputFile file(c.path);
      ADD_FAILURE() << c.path << " was opened";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.Number(), c.number) << c.path << ": " << failure.what();
    }
  }
  EXPECT_EQ(ReadFile("locked.wav"), "keep");
  EXPECT_EQ(Names(), std::vector<std::string>{"locked.wav"});
}

// NUL takes the bytes as a stream (no temporary file, no seeking), CON is
// refused like a terminal; a song is
// never a target where the options refuse songs, and never the song read.
TEST_F(WindowsHost, DevicesAndSongs) {
  {
    OutputFile null("NUL");
    EXPECT_FALSE(null.CanSeek());
    null.Write({reinterpret_cast<const uint8_t*>("RIFF"), 4});
    null.Commit();
  }
  EXPECT_TRUE(Names().empty());
  // The console, by name, whether or not the program has one.
  for (const char* console : {"CON", "con", "CONOUT$", "\\\\.\\CON"}) {
    EXPECT_THROW(OutputFile{console}, TargetIsTerminal) << console;
  }
  EXPECT_TRUE(Names().empty());

  WriteFile("song.qrt", "TQV\x01");
  EXPECT_THROW(OutputFile("song.qrt", {.refuseSongs = true}), OutputRefused);
  InputFile song("song.qrt");
  EXPECT_NE(song.Inode(), 0u);
  try {
    OutputFile same("song.qrt", {.inputs = {{song.Device(), song.Inode()}}});
    ADD_FAILURE() << "the song read was a target";
  } catch (const OutputRefused& refused) {
    EXPECT_EQ(refused.Why(), OutputRefused::Reason::IsInput);
  }
  EXPECT_EQ(ReadFile("song.qrt"), "TQV\x01");
}

// Under Wine, drive Z: is the Unix root and C: the prefix's own drive; on
// Windows, the system drive answers. Either way the count reaches it.
TEST(WindowsDrives, TheSystemDriveAnswers) {
  wchar_t system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const int drive = system[0] - L'A' + 1;
  EXPECT_TRUE(SystemDrives().DriveAnswers(drive));
  EXPECT_GE(FindDriveCount(SystemDrives()), drive);
}

}  // namespace
}  // namespace playqrt
