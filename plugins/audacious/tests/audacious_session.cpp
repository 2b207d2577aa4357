#include "plugins/audacious/tests/audacious_session.h"

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace playqrt::testing {

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

AudaciousSession::AudaciousSession(Output output, const fs::path& installedPrefix,
                                   const std::map<std::string, std::string>& extraEnvironment) {
  if (!fs::exists(AUDACIOUS_PROGRAM) || !fs::exists(AUDTOOL_PROGRAM) || !fs::exists(DBUS_RUN_SESSION)) {
    failure_ = "Audacious, audtool or dbus-run-session is missing: scripts/setup.sh test installs them";
    return;
  }
  // Audacious finds its plugin folder by replacing its build prefix with
  // the one its program was started from: <prefix>/bin/audacious looks in
  // <prefix>/<the plugin folder under its own prefix>.
  const fs::path prefix = installedPrefix.empty() ? dir_.Path() / "prefix" : installedPrefix;
  const fs::path plugins = prefix / AUDACIOUS_PLUGIN_SUBDIR;
  fs::create_directories(prefix / "bin");
  fs::copy_file(AUDACIOUS_PROGRAM, prefix / "bin" / "audacious", fs::copy_options::overwrite_existing);
  if (installedPrefix.empty()) {
    fs::create_directories(plugins / "Input");
    fs::copy_file(PLUGIN_FILE, plugins / "Input" / fs::path(PLUGIN_FILE).filename());
  }
  // The two output plugins the tests use, and the playlist format Audacious
  // saves its playlist in when it quits.
  fs::create_directories(plugins / "Output");
  fs::create_directories(plugins / "Container");
  for (const char* plugin : {"Output/filewriter.so", "Output/sdlout.so", "Container/audpl.so"}) {
    const fs::path system = fs::path(AUDACIOUS_PLUGIN_DIR) / plugin;
    if (fs::exists(system) && !fs::exists(plugins / plugin)) fs::create_symlink(system, plugins / plugin);
  }
  fs::create_directories(dir_.Path() / "config" / "audacious");
  fs::create_directories(dir_.Path() / "home");
  fs::create_directories(dir_.Path() / "songs");
  fs::create_directories(OutputFolder());
  // Output at 16 bits (Audacious's own default is 32 for the file writer),
  // with WAV files written into the output folder, named after the songs'
  // paths.
  WriteText(dir_.Path() / "config" / "audacious" / "config",
            "[audacious]\noutput_bit_depth=16\n\n[filewriter]\nfileext=0\nsave_original=FALSE\nfile_path=file://" + OutputFolder().string() + "\n");

  // The session's address comes out through a file: audtool has to reach
  // this session's bus, and dbus-run-session hands it only to its child.
  const fs::path addressFile = dir_.Path() / "bus-address";
  std::map<std::string, std::string> environment = {{"XDG_CONFIG_HOME", (dir_.Path() / "config").string()},
                                                    {"HOME", (dir_.Path() / "home").string()},
                                                    {"SDL_AUDIODRIVER", "disk"},
                                                    {"SDL_DISKAUDIOFILE", SdlFile().string()},
                                                    {"LC_ALL", "C.UTF-8"},
                                                    {"LANGUAGE", "C"}};
  for (const auto& [name, value] : extraEnvironment) environment[name] = value;
  // An instrumented plugin in an uninstrumented player: the sanitizer's
  // runtime has to come first. What the player and D-Bus leave allocated at
  // exit is theirs, not the plugin's.
  if (std::string(AUDACIOUS_PRELOAD) != "") {
    environment["LD_PRELOAD"] = AUDACIOUS_PRELOAD;
    environment["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
  }
  bus_ = std::make_unique<ChildProcess>(
      DBUS_RUN_SESSION,
      std::vector<std::string>{"--", "sh", "-c",
                               "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1\"; exec \"$2\" --headless > \"$3\" 2>&1",
                               "sh", addressFile.string(), (prefix / "bin" / "audacious").string(),
                               (dir_.Path() / "audacious.log").string()},
      ChildProcess::Options{.environment = environment});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    address_ = ReadText(addressFile);
    if (!address_.empty() && Audtool({"version"}).exitCode == 0) break;
    if (std::chrono::steady_clock::now() > end) {
      failure_ = "Audacious did not answer audtool: " + Log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // SDL output is the one Audacious picks by itself; the file writer is
  // chosen as a user would, which makes it the only output plugin enabled.
  // Audacious answers on D-Bus before it has loaded its plugins (it then
  // says "No such plugin" and audtool still exits 0), so this is repeated
  // until the plugin is seen enabled.
  const char* plugin = output == Output::FileWriter ? "filewriter" : "sdlout";
  for (;;) {
    if (output == Output::FileWriter) Audtool({"plugin-enable", plugin, "on"});
    if (Audtool({"plugin-is-enabled", plugin}).exitCode == 0) break;
    if (std::chrono::steady_clock::now() > end) {
      failure_ = std::string("the output plugin ") + plugin + " was not enabled: " + Log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

AudaciousSession::~AudaciousSession() {
  if (bus_ && failure_.empty()) Shutdown();
}

ProcessResult AudaciousSession::Audtool(const std::vector<std::string>& args) const {
  return RunProcess(AUDTOOL_PROGRAM, args,
                    {.environment = {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"LC_ALL", "C.UTF-8"}},
                     .separateErrorOutput = true,
                     .timeout = std::chrono::seconds(10)});
}

std::string AudaciousSession::Ask(const std::vector<std::string>& args) const {
  ProcessResult result = Audtool(args);
  if (result.exitCode != 0) return "";
  std::string answer = result.output;
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

std::string AudaciousSession::AddSongFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const fs::path path = dir_.Path() / "songs" / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return "file://" + path.string();
}

std::string AudaciousSession::Log() const { return ReadText(dir_.Path() / "audacious.log"); }

bool AudaciousSession::Shutdown() {
  if (!bus_) return true;
  Audtool({"shutdown"});
  const bool ended = bus_->Wait(std::chrono::seconds(10)) == 0;
  bus_.reset();
  return ended;
}

}  // namespace playqrt::testing
