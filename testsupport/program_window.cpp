/*
 * Starts a graphical program on a given X display and drives its window from the test with xdotool
 * and ImageMagick's import, each run under timeout so a hung tool cannot hold up the test. The
 * constructor only starts the child. FindWindow or WaitForWindow must then pick the window, since
 * Title, WindowSize, Keys and Screenshot all act on window_. WaitForPicture compares screenshots
 * with an expected image until its deadline. On failure it reports either the size mismatch
 * together with the program's output, or the count and first position of the differing pixels.
 */
#include "testsupport/program_window.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "testsupport/process.h"

namespace playqrt::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProgramWindow::ProgramWindow(const XDisplay& display, const std::string& program, const std::vector<std::string>& args,
                             std::map<std::string, std::string> environment, const std::string& workingDirectory,
                             std::optional<RunAs> user)
    : display_(display) {
  // DISPLAY always points at the given display, replacing any caller value.
  environment["DISPLAY"] = display.Name();
  // emplace leaves a caller-given SDL_VIDEODRIVER in place.
  environment.emplace("SDL_VIDEODRIVER", "x11");
  const std::string scripts = std::string(PLAYQRT_SOURCE_DIR) + "/scripts/";
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appends detect_leaks=0 to whatever ASAN_OPTIONS the test had; an unset variable gives a
  // leading colon.
  environment["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  // A TSAN_OPTIONS already in the test's environment is inherited as it is instead.
  if (std::getenv("TSAN_OPTIONS") == nullptr) {
    environment["TSAN_OPTIONS"] = "halt_on_error=1:suppressions=" + scripts + "tsan.supp";
  }
  ChildProcess::Options options;
  options.environment = std::move(environment);
  options.workingDirectory = workingDirectory;
  options.user = user;
  process_ = std::make_unique<ChildProcess>(program, args, options);
}

bool ProgramWindow::FindWindow() {
  // Only visible windows of the child's own pid are searched, and the first id printed is used.
  std::istringstream found(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(process_->Pid())}));
  std::string window;
  found >> window;
  if (window.empty()) return false;
  window_ = window;
  // A window that the program replaces meanwhile never becomes active: the
  // waits are short, so that a search again still fits the caller's time.
  Xdotool({"windowactivate", "--sync", window_}, 5);
  Xdotool({"windowfocus", "--sync", window_}, 5);
  return true;
}

::testing::AssertionResult ProgramWindow::WaitForWindow(std::chrono::milliseconds timeout) {
  // Searches again every 50 ms until a window appears or the time is up.
  for (auto until = Clock::now() + timeout; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
    if (FindWindow()) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no window for process " << process_->Pid();
}

std::string ProgramWindow::Xdotool(const std::vector<std::string>& args, int seconds) const {
  // timeout stops xdotool after `seconds`.
  std::vector<std::string> all{std::to_string(seconds), "/usr/bin/xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  // Standard error is not separated here, so anything xdotool writes there lands in the returned
  // text too.
  return RunProcess("/usr/bin/timeout", all, {"", {{"DISPLAY", display_.Name()}}}).output;
}

std::string ProgramWindow::Title() const {
  std::string title = Xdotool({"getwindowname", window_});
  // Drops the single trailing newline xdotool prints.
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

std::pair<int, int> ProgramWindow::WindowSize() const {
  std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", window_}));
  int width = 0, height = 0;
  for (std::string line; std::getline(lines, line);) {
    // rfind at position 0 tests for the prefix; 6 and 7 skip the lengths of WIDTH= and HEIGHT=.
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return {width, height};
}

void ProgramWindow::Keys(const std::vector<std::string>& keys, std::chrono::milliseconds delay) const {
  // xdotool takes the delay between keys in milliseconds.
  std::vector<std::string> args{"key", "--delay", std::to_string(delay.count())};
  args.insert(args.end(), keys.begin(), keys.end());
  Xdotool(args);
}

Image ProgramWindow::Screenshot() const {
  const std::string file = temp_.File("shot.ppm");
  // A window that goes away while it is taken can leave `import` waiting:
  // the callers try again rather than spend their whole time on one picture.
  std::filesystem::remove(file);
  // Because the old file was removed, a capture that fails leaves nothing to read rather than an
  // earlier picture.
  RunProcess("/usr/bin/timeout", {"10", "/usr/bin/import", "-window", window_, "-depth", "8", "ppm:" + file},
             {"", {{"DISPLAY", display_.Name()}}});
  std::ifstream in(file, std::ios::binary);
  Image image;
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  // Skips the single whitespace byte between the header and the pixel bytes.
  in.get();
  // Any other format or depth yields an empty image, width 0.
  if (magic != "P6" || maxValue != 255) return {};
  image.rgb.assign(std::istreambuf_iterator<char>(in), {});
  // A pixel block of the wrong length also yields an empty image.
  if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return {};
  return image;
}

::testing::AssertionResult ProgramWindow::WaitForPicture(const Image& expected, std::chrono::milliseconds timeout) {
  Image shot;
  for (auto until = Clock::now() + timeout; Clock::now() < until;) {
    shot = Screenshot();
    // Image equality decides success; any difference keeps polling every 100 ms.
    if (shot == expected) return ::testing::AssertionSuccess();
    // A slow start (sanitizer builds) can replace the first window the
    // program showed with another; look for it again.
    if (shot.width == 0) FindWindow();
    std::this_thread::sleep_for(100ms);
  }
  if (shot.width != expected.width || shot.height != expected.height) {
    // No picture at all: the program may have ended; show what it said.
    std::string said;
    while (auto line = process_->ReadLine(100ms)) said += "\n  " + *line;
    // Searching without --onlyvisible also lists hidden windows.
    const std::string windows = Xdotool({"search", "--pid", std::to_string(process_->Pid())}, 5);
    return ::testing::AssertionFailure() << "screenshot is " << shot.width << "x" << shot.height << ", expected "
                                         << expected.width << "x" << expected.height << " (window " << window_
                                         << "; the process's windows now: " << windows << "); the program said:" << said;
  }
  // first is a pixel index in row order, three bytes per pixel.
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < shot.rgb.size(); i += 3) {
    // The post-increment makes only the first mismatch record its index.
    if (!std::equal(&shot.rgb[i], &shot.rgb[i] + 3, &expected.rgb[i]) && differing++ == 0) first = i / 3;
  }
  // Pixel index 650 in a picture 320 wide gives x 10, y 2.
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at x " << first % shot.width
                                       << ", y " << first / shot.width;
}

}  // namespace playqrt::testing
