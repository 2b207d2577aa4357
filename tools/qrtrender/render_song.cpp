#include "tools/qrtrender/render_song.h"

#include <algorithm>
#include <vector>

#include "playqrt/playqrt.h"
#include "tools/qrtrender/audio_writer.h"
#include "tools/qrtrender/output_file.h"
#include "tools/qrtrender/render_plan.h"
#include "tools/qrtrender/song_file.h"
#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {

namespace {

constexpr size_t kBlockFrames = 4096;

}  // namespace

std::string RenderSong(const std::string& songPath, const PlannedOutput& output, const Options& options,
                       std::atomic<uint64_t>* framesDone) {
  const std::string songName = EscapeControls(songPath);
  const std::string outputName = output.path == "-" ? "standard output" : EscapeControls(output.path);
  auto songError = [&](const std::string& reason) { return songName + ": " + reason; };
  auto outputError = [&](const std::string& reason) { return songName + ": " + outputName + ": " + reason; };

  OpenedSong opened = OpenSongFile(songPath, options.sampleRate);
  if (!opened.error.empty()) return songError(opened.error);
  qrt_song* song = opened.song.get();
  qrt_info info{};
  qrt_get_info(song, &info);
  if (qrt_set_repeat(song, options.repeat) != QRT_OK || qrt_set_mute(song, options.muteMask) != QRT_OK) {
    return songError("the library refused the repeat count or the mutes");
  }
  const SongTimeline timeline =
      MakeTimeline(info.sample_rate, info.frame_rate, info.frame_count, info.loop_frame, info.length);
  const RenderPlan plan =
      MakeRenderPlan(timeline, options.repeat, options.lengthSeconds, options.fadeSeconds, info.sample_rate);
  if (output.format == AudioFormat::Wav && plan.frames > kMaxWavFrames) {
    return outputError("too long for a WAV file (over 4 GiB); choose flac");
  }

  std::string error;
  std::unique_ptr<OutputFile> file = OutputFile::Open(output.path, options.force, opened.identity, &error);
  if (!file) return outputError(error);
  std::unique_ptr<AudioWriter> writer =
      OpenAudioWriter(output.format, file->Fd(), file->IsStream(), info.sample_rate, plan.frames, &error);
  if (!writer) return outputError(error);

  std::vector<int16_t> block(2 * kBlockFrames);
  uint64_t done = 0;
  while (done < plan.frames) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, plan.frames - done));
    const size_t got = qrt_render(song, block.data(), want);
    if (got != want) {
      // The plan follows the library's own timeline, so this means the two
      // disagree; a short file must not pass for a whole one.
      return songError("the song ended " + std::to_string(plan.frames - done - got) +
                       " sample frames before its timeline says");
    }
    ApplyFade(block.data(), got, done, plan);
    error = writer->Write(block.data(), got);
    if (!error.empty()) return outputError(error);
    done += got;
    framesDone->fetch_add(got, std::memory_order_relaxed);
  }
  error = writer->Finish();
  if (!error.empty()) return outputError(error);
  error = file->Commit();
  if (!error.empty()) return outputError(error);
  return "";
}

}  // namespace qrtrender
