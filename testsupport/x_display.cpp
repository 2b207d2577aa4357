#include "testsupport/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testsupport/process.h"

namespace playqrt::testing {
namespace {

using namespace std::chrono_literals;

// An openbox setup without key or mouse bindings, so that no key the tests
// send is taken by the window manager.
constexpr const char* kOpenboxConfig =
    "<?xml version=\"1.0\"?>\n"
    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
    "  <keyboard></keyboard>\n  <mouse></mouse>\n"
    "  <desktops><number>1</number></desktops>\n"
    "</openbox_config>\n";

}  // namespace

XDisplay::XDisplay(int width, int height, bool withWindowManager) : width_(width), height_(height) {
  // -displayfd lets the server pick a free display number and report it once
  // it accepts connections; that is both the free-number search and the wait.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = std::make_unique<ChildProcess>(
      "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      ChildProcess::Options{{}, fds[1]});
  ::close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (number.empty() || number.back() != '\n') {
    pollfd pfd{fds[0], POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (::read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty() || number.back() != '\n') throw std::runtime_error("Xvfb did not start");
  number.pop_back();
  name_ = ":" + number;

  if (withWindowManager) {
    configDir_ = (std::filesystem::temp_directory_path() / ("playqrt-openbox-" + number)).string();
    std::filesystem::create_directories(configDir_);
    std::ofstream(configDir_ + "/rc.xml") << kOpenboxConfig;
    windowManager_ = std::make_unique<ChildProcess>(
        "/usr/bin/openbox", std::vector<std::string>{"--sm-disable", "--config-file", configDir_ + "/rc.xml"},
        ChildProcess::Options{{{"DISPLAY", name_}}, -1});
    // The manager is ready once it has claimed the screen: wait for the
    // property it sets on the root window.
    ProcessOptions env{"", {{"DISPLAY", name_}}};
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      auto result = RunProcess("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, env);
      if (result.exitCode == 0 && result.output.find("window id") != std::string::npos) return;
      std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("openbox did not start");
  }
}

XDisplay::~XDisplay() {
  windowManager_.reset();
  server_.reset();
  if (!configDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(configDir_, ec);
  }
}

}  // namespace playqrt::testing
