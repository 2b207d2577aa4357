#pragma once

// A windowed program under a private X server, as a person would use it:
// found by its process, focused, sent keys through xdotool and photographed
// with ImageMagick.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/x_display.h"

namespace playqrt::testing {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  bool operator==(const Image&) const = default;
};

// Runs `program` on `display`. The environment gets the display, the x11
// video driver and, for sanitizer builds, the project's suppressions with
// leak checking off (SDL unloads the GL driver at exit, and what that leaves
// behind can no longer be told apart by library).
class ProgramWindow {
 public:
  ProgramWindow(const XDisplay& display, const std::string& program, const std::vector<std::string>& args,
                std::map<std::string, std::string> environment = {}, const std::string& workingDirectory = "",
                std::optional<RunAs> user = std::nullopt);

  ChildProcess& Process() { return *process_; }

  // Waits until the program's window is shown, then activates and focuses it.
  ::testing::AssertionResult WaitForWindow(std::chrono::milliseconds timeout);
  // Runs xdotool on the display, stopped after `seconds`.
  std::string Xdotool(const std::vector<std::string>& args, int seconds = 30) const;
  // The window's title.
  std::string Title() const;
  // The window's size as the X server has it (it grows when full screen).
  std::pair<int, int> WindowSize() const;
  // Sends key names as xdotool knows them ("Down", "alt+Return", "shift+1"),
  // `delay` apart.
  void Keys(const std::vector<std::string>& keys,
            std::chrono::milliseconds delay = std::chrono::milliseconds(60)) const;
  Image Screenshot() const;
  // Takes screenshots until one equals `expected`; the X server shows a new
  // frame a little after it was sent.
  ::testing::AssertionResult WaitForPicture(const Image& expected, std::chrono::milliseconds timeout);

 private:
  // Takes the program's visible window, activates and focuses it.
  bool FindWindow();

  const XDisplay& display_;
  std::unique_ptr<ChildProcess> process_;
  std::string window_;
  TempDir temp_;
};

// The picture of a 640x400 frame of palette indexes at `scale` times its size.
template <typename Palette>
Image ScaledFrame(const std::vector<uint8_t>& frame, const Palette& palette, int scale) {
  Image image{640 * scale, 400 * scale, {}};
  image.rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto& c = palette[frame[static_cast<size_t>((y / scale) * 640 + x / scale)]];
      image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return image;
}

}  // namespace playqrt::testing
