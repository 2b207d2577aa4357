#pragma once

#include <memory>
#include <string>

#include "testsupport/child_process.h"

namespace playqrt::testing {

// A private X server (Xvfb) on a display number it picks itself, reachable
// only through its local socket, with a window manager when asked (full-screen
// switches need one). Stopped, window manager first, when the object goes.
class XDisplay {
 public:
  XDisplay(int width, int height, bool withWindowManager);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The value of DISPLAY for programs on this server, e.g. ":57".
  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::string configDir_;
};

}  // namespace playqrt::testing
