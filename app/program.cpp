#include "app/program.h"

#include "app/console_text.h"
#include "app/run_mode.h"
#include "app/windowed_session.h"
#include "hostio/file_io.h"

namespace playqrt {
namespace {

int ShowUsage(std::ostream& console) {
  // The banner fills exactly 80 columns; it still gets a line end of its
  // own, since consoles here are seldom exactly that wide.
  console << Cp437ToUtf8(BannerText()) << '\n' << UsageText << '\n';
  return 0;
}

int NotAvailable(std::ostream& console, const char* what) {
  console << "PlayQRT: " << what << " is not available in this build yet\n";
  return 1;
}

int Dispatch(const std::vector<std::string>& args, std::ostream& console) {
  switch (SelectRunMode(args)) {
    case RunMode::Usage: return ShowUsage(console);
    case RunMode::Batch: return NotAvailable(console, "batch recording");
    case RunMode::Play: return RunWindowed(console, [&](WindowedSession&) { return NotAvailable(console, "the player"); });
    case RunMode::Browser:
      return RunWindowed(console, [&](WindowedSession&) { return NotAvailable(console, "the file browser"); });
  }
  return 1;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& console) {
  try {
    return Dispatch(args, console);
  } catch (const FileFailure& failure) {
    // A failing file operation ends the program in every mode.
    console << FileFailureReport(failure) << std::endl;
    return failure.Number();
  }
}

}  // namespace playqrt
