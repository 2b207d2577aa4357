#include "tools/qrtscope/render_video.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "hostio/output_file.h"
#include "hostio/shown_name.h"
#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"
#include "tools/cli/render_plan.h"
#include "tools/qrtrender/song_file.h"
#include "tools/qrtscope/panel_layout.h"
#include "tools/qrtscope/scope_painter.h"
#include "tools/qrtscope/scope_trace.h"
#include "tools/qrtscope/video_file.h"

namespace qrtscope {

namespace {

constexpr unsigned kSampleRate = 48000;
// The lowest note the engine plays is 16 Hz: a cycle of 3000 samples at
// 48000 Hz, the most the trigger looks back beyond the window.
constexpr size_t kLongestCycle = kSampleRate / 16 + 1;
constexpr size_t kPeakBlock = 8192;

// The song's own sound, its voices' and the mix, in one block.
struct Block {
  Block(unsigned voices, size_t frames) : mix(2 * frames), shares(voices, std::vector<int16_t>(2 * frames)) {
    for (auto& share : shares) pointers.push_back(share.data());
  }
  std::vector<int16_t> mix;
  std::vector<std::vector<int16_t>> shares;
  std::vector<int16_t*> pointers;
};

qrtrender::SongHandle OpenSong(const qrtrender::SongBytes& read, const Options& options, std::string* error) {
  int status = QRT_OK;
  qrtrender::SongHandle song(qrt_open(read.bytes.data.get(), read.bytes.size, kSampleRate, &status));
  if (!song) {
    *error = qrt_status_text(status);
  } else if (qrt_set_repeat(song.get(), options.repeat) != QRT_OK || qrt_set_mute(song.get(), options.muteMask) != QRT_OK) {
    *error = "the library refused the repeat count or the mutes";
    song.reset();
  }
  return song;
}

float Peak(const int16_t* lr, size_t frames) {
  float peak = 0;
  for (size_t i = 0; i < frames; ++i) peak = std::max(peak, std::abs(0.5f * (static_cast<float>(lr[2 * i]) + lr[2 * i + 1])));
  return peak;
}

// The loudest moment of each voice (and, last, of the mix) over the whole
// video: each panel is scaled to its own voice, so a quiet voice still
// fills its panel, and the scale stays the same from the first picture to
// the last. Rendering the song once more costs little beside the video.
std::vector<double> PeakLevels(qrt_song* song, unsigned voices, uint64_t frames) {
  Block block(voices, kPeakBlock);
  std::vector<double> peaks(voices + 1, 0.0);
  for (uint64_t done = 0; done < frames;) {
    playqrt::ThrowIfStopRequested();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPeakBlock, frames - done));
    const size_t got = qrt_render_voices(song, block.mix.data(), block.pointers.data(), want);
    if (got == 0) break;
    for (unsigned v = 0; v < voices; ++v) peaks[v] = std::max<double>(peaks[v], Peak(block.shares[v].data(), got));
    peaks[voices] = std::max<double>(peaks[voices], Peak(block.mix.data(), got));
    done += got;
  }
  // A voice that stays at or near silence keeps a scale that shows it as
  // the flat line it is, instead of magnifying its last bits.
  for (double& peak : peaks) peak = std::max(peak, 256.0);
  return peaks;
}

std::string RefusalText(const playqrt::OutputRefused& refused) {
  using Reason = playqrt::OutputRefused::Reason;
  switch (refused.Why()) {
    case Reason::Exists: return "exists; --force replaces it";
    case Reason::AppearedMeanwhile: return "appeared while rendering; --force replaces it";
    case Reason::Terminal: return "is a terminal; give a file name";
    default: return refused.what();
  }
}

}  // namespace

std::string RenderVideo(const Options& options, const std::function<void(const VideoProgress&)>& progress) {
  const std::string songName = playqrt::ConsoleName(options.song);
  const std::string videoName = playqrt::ConsoleName(options.output);
  auto songError = [&](const std::string& reason) { return songName + ": " + reason; };
  auto videoError = [&](const std::string& reason) { return videoName + ": " + reason; };

  qrtrender::SongBytes read;
  try {
    read = qrtrender::ReadSongFile(options.song);
  } catch (const playqrt::FileFailure& failure) {
    return songError(qrtrender::FailureText(failure));
  }
  std::string error;
  // Two copies of the song: one measures the voices' levels, the other
  // plays for the video.
  const qrtrender::SongHandle measured = OpenSong(read, options, &error);
  if (!measured) return songError(error);
  const qrtrender::SongHandle song = OpenSong(read, options, &error);
  if (!song) return songError(error);
  qrt_info info{};
  qrt_get_info(song.get(), &info);
  const unsigned voices = info.voices;

  qrt_timeline timeline{};
  timeline.size = sizeof timeline;
  qrt_get_timeline(song.get(), &timeline);
  const qrtcli::RenderPlan plan =
      qrtcli::MakeRenderPlan(timeline.total, options.lengthSeconds, options.fadeSeconds, info.sample_rate);
  if (plan.frames == 0) return songError("has no sound to show");
  // As many pictures as cover the sound: the last one may hold less than a
  // picture's time of it.
  const uint64_t pictures = (plan.frames * options.fps + kSampleRate - 1) / kSampleRate;
  const std::vector<double> peaks = PeakLevels(measured.get(), voices, plan.frames);

  const std::vector<PanelRect> panels =
      LayoutPanels(static_cast<int>(options.width), static_cast<int>(options.height), voices,
                   options.columns != 0 ? options.columns : DefaultColumns(voices), options.mix);
  std::vector<PanelStyle> styles;
  for (unsigned v = 0; v < voices; ++v) styles.push_back({std::to_string(v + 1), (options.muteMask >> v & 1u) != 0});
  if (options.mix) styles.push_back({"mix", false});
  ScopePainter painter(static_cast<int>(options.width), static_cast<int>(options.height), panels, styles,
                       options.background, options.trace);

  const auto window = static_cast<size_t>(std::lround(options.windowMs * kSampleRate / 1000.0));
  const size_t history = window + kLongestCycle;
  std::vector<TraceHistory> traces(voices + 1, TraceHistory(history));

  playqrt::OutputFileOptions how;
  how.replaceExisting = options.force;
  how.refuseSongs = true;
  how.inputs = {read.identity};
  how.createFolders = true;
  how.refuseBlockDevices = true;
  how.temporaryPrefix = ".qrtscope-";
  std::unique_ptr<playqrt::OutputFile> file;
  try {
    file = std::make_unique<playqrt::OutputFile>(options.output, how);
  } catch (const playqrt::OutputRefused& refused) {
    return videoError(RefusalText(refused));
  } catch (const playqrt::FileFailure& failure) {
    return videoError(qrtrender::FailureText(failure));
  }
  // MP4 writes its index after the media and points back into the file.
  if (!file->CanSeek()) return videoError("an MP4 file needs a file on disk, not a pipe or a device");

  try {
    VideoSettings settings;
    settings.width = static_cast<int>(options.width);
    settings.height = static_cast<int>(options.height);
    settings.fps = static_cast<int>(options.fps);
    settings.sampleRate = static_cast<int>(kSampleRate);
    settings.preset = options.preset;
    VideoFile video(file->Descriptor(), settings);

    const size_t longestBlock = kSampleRate / options.fps + 1;
    Block block(voices, longestBlock);
    std::vector<TraceView> views(traces.size() - (options.mix ? 0 : 1));
    uint64_t done = 0;
    VideoProgress status{0, pictures, 0, static_cast<double>(plan.frames) / kSampleRate};
    for (uint64_t picture = 0; picture < pictures; ++picture) {
      // A stop signal ends the video here; unwinding removes the
      // unfinished file and leaves the target as it was.
      playqrt::ThrowIfStopRequested();
      const uint64_t end = std::min(plan.frames, (picture + 1) * kSampleRate / options.fps);
      const auto want = static_cast<size_t>(end - done);
      const size_t got = qrt_render_voices(song.get(), block.mix.data(), block.pointers.data(), want);
      if (got != want) {
        // The plan follows the library's own timeline, so this means the
        // two disagree; a short video must not pass for a whole one.
        return songError("the song ended " + std::to_string(plan.frames - done - got) +
                         " sample frames before its timeline says");
      }
      qrtcli::ApplyFade(block.mix.data(), got, done, plan);
      for (unsigned v = 0; v < voices; ++v) {
        qrtcli::ApplyFade(block.shares[v].data(), got, done, plan);
        traces[v].Append(block.shares[v].data(), got);
      }
      traces[voices].Append(block.mix.data(), got);
      video.WriteAudio(block.mix.data(), got);
      done += got;

      for (unsigned v = 0; v < voices; ++v) {
        uint32_t phase = 0;
        uint32_t increment = 0;
        qrt_voice_phase(song.get(), v, &phase, &increment);
        views[v] = {&traces[v], TriggeredStart(done, window, phase, increment, history), window, peaks[v]};
      }
      // The mix has no one cycle to follow: its window simply ends with the
      // newest sound.
      if (options.mix) views[voices] = {&traces[voices], static_cast<double>(done) - static_cast<double>(window), window, peaks[voices]};
      painter.Draw(views);
      video.WritePicture(painter.Pixels(), painter.Stride());
      status.pictures = picture + 1;
      status.secondsDone = static_cast<double>(done) / kSampleRate;
      if (progress) progress(status);
    }
    video.Finish();
  } catch (const VideoError& failure) {
    return videoError(failure.what());
  } catch (const playqrt::FileFailure& failure) {
    return videoError(qrtrender::FailureText(failure));
  }
  try {
    file->Commit();
  } catch (const playqrt::OutputRefused& refused) {
    return videoError(RefusalText(refused));
  } catch (const playqrt::FileFailure& failure) {
    return videoError(qrtrender::FailureText(failure));
  }
  return "";
}

}  // namespace qrtscope
