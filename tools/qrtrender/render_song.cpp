#include "tools/qrtrender/render_song.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "hostio/output_file.h"
#include "hostio/shown_name.h"
#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "tools/qrtrender/audio_writer.h"
#include "tools/cli/render_plan.h"
#include "tools/qrtrender/song_file.h"
#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {

namespace {

constexpr size_t kBlockFrames = 4096;

// The planned frames not written yet, taken back from the total when the
// song ends early.
class PlannedFrames {
 public:
  PlannedFrames(RenderCounters* counters, uint64_t frames) : counters_(counters), left_(frames) {
    counters_->framesPlanned.fetch_add(frames, std::memory_order_relaxed);
    counters_->songsPlanned.fetch_add(1, std::memory_order_relaxed);
  }
  ~PlannedFrames() { counters_->framesPlanned.fetch_sub(left_, std::memory_order_relaxed); }
  PlannedFrames(const PlannedFrames&) = delete;
  PlannedFrames& operator=(const PlannedFrames&) = delete;
  void Written(uint64_t frames) {
    left_ -= frames;
    counters_->framesDone.fetch_add(frames, std::memory_order_relaxed);
  }

 private:
  RenderCounters* counters_;
  uint64_t left_;
};

AudioTags SongTags(const std::string& songPath, const qrt_song* song) {
  std::string comment(qrt_info_text_utf8(song, nullptr, 0), '\0');
  qrt_info_text_utf8(song, comment.data(), comment.size() + 1);  // the string's own terminator takes the NUL
  return {SongStem(songPath), comment, std::string("qrtrender ") + QRT_VERSION_STRING};
}

// The reason a target was refused, in qrtrender's words.
std::string RefusalText(const playqrt::OutputRefused& refused) {
  using Reason = playqrt::OutputRefused::Reason;
  switch (refused.Why()) {
    case Reason::Exists: return "exists; --force replaces it";
    case Reason::AppearedMeanwhile: return "appeared while rendering; --force replaces it";
    case Reason::Terminal: return "is a terminal; redirect it or give -o FILE";
    default: return refused.what();
  }
}

// The output, opened so that a target is never left half written (see
// hostio/output_file.h): songs, the song itself and block devices are
// refused, an existing file only with --force, missing folders are made.
std::unique_ptr<playqrt::OutputFile> OpenOutput(const PlannedOutput& output, const Options& options,
                                                const playqrt::FileIdentity& song) {
  playqrt::OutputFileOptions how;
  how.replaceExisting = options.force;
  how.refuseSongs = true;
  how.inputs = {song};
  how.createFolders = true;
  how.refuseBlockDevices = true;
  how.temporaryPrefix = ".qrtrender-";
  if (output.path == "-") return std::make_unique<playqrt::OutputFile>(playqrt::StandardOutput{}, how);
  return std::make_unique<playqrt::OutputFile>(output.path, how);
}

// One file being written: the mix's or a voice's.
struct Output {
  std::string name;  // as the console shows it
  std::unique_ptr<playqrt::OutputFile> file;
  std::unique_ptr<AudioWriter> writer;
  std::vector<int16_t> block;  // its samples of the block being rendered
};

}  // namespace

void RenderSong(const std::string& songPath, const PlannedOutput& output, const Options& options,
                RenderCounters* counters) {
  const std::string songName = playqrt::ConsoleName(songPath);
  const std::string outputName = output.path == "-" ? "standard output" : playqrt::ConsoleName(output.path);
  auto songFailed = [&](const std::string& reason) { return SongFailed(songName + ": " + reason); };
  auto outputFailed = [&](const std::string& reason) {
    return SongFailed(songName + ": " + outputName + ": " + reason);
  };

  OpenedSong opened;
  try {
    opened = OpenSongFile(songPath, options.sampleRate);
  } catch (const SongRefused& refused) {
    throw songFailed(refused.what());
  } catch (const playqrt::FileFailure& failure) {
    throw songFailed(FailureText(failure));
  }
  qrt_song* song = opened.song.get();
  qrt_info info{};
  qrt_get_info(song, &info);
  if (qrt_set_repeat(song, options.repeat) != QRT_OK || qrt_set_mute(song, options.muteMask) != QRT_OK) {
    throw songFailed("the library refused the repeat count or the mutes");
  }
  qrt_timeline timeline{};
  timeline.size = sizeof timeline;
  qrt_get_timeline(song, &timeline);
  // --start: the render begins with the tick of the frame that holds that time.
  const uint64_t startFrame = qrtcli::FrameAtTime(options.startSeconds, info.frame_rate);
  if (startFrame >= info.frame_count) {
    throw songFailed("--start is at or beyond the song's end (" + FormatDuration(info.length, info.sample_rate) + ")");
  }
  if (startFrame > 0 && qrt_seek(song, static_cast<uint32_t>(startFrame)) != QRT_OK) {
    throw songFailed("the library refused to seek to frame " + std::to_string(startFrame));
  }
  const uint64_t startSamples = startFrame * timeline.samples_per_frame;
  const qrtcli::RenderPlan plan = qrtcli::MakeRenderPlan(timeline.total, options.lengthSeconds, options.fadeSeconds,
                                                         info.sample_rate, startSamples);
  if (output.format == AudioFormat::Wav && plan.frames > kMaxWavFrames) {
    throw outputFailed("too long for a WAV file (over 4 GiB); choose flac");
  }

  PlannedFrames planned(counters, plan.frames);

  // The mix, then with --stems a file for each voice that is not muted; all
  // of them are opened before anything is rendered, so that a refused
  // target costs nothing, and put in place only once all are complete.
  std::vector<Output> outputs;
  outputs.reserve(1 + 8);  // never moved: `voices` and `current` point into it
  std::vector<int16_t*> voices;  // qrt_render_voices's destinations
  Output* current = nullptr;     // the file a failure is reported for
  auto failed = [&](const std::string& reason) { return SongFailed(songName + ": " + current->name + ": " + reason); };
  try {
    const EncoderSettings settings{options.quality, options.compression};
    const AudioTags tags = SongTags(songPath, song);
    auto open = [&](const std::string& path, const AudioTags& fileTags) {
      current = &outputs.emplace_back();
      current->name = path == "-" ? "standard output" : playqrt::ConsoleName(path);
      current->block.resize(2 * kBlockFrames);
      current->file = OpenOutput(PlannedOutput{path, output.format, {}}, options, opened.identity);
      current->writer = OpenAudioWriter(output.format, current->file->Descriptor(), !current->file->CanSeek(),
                                        info.sample_rate, plan.frames, fileTags, settings);
    };
    open(output.path, tags);
    if (!output.stems.empty()) {
      voices.assign(info.voices, nullptr);
      for (unsigned v = 0; v < info.voices; ++v) {
        if (options.muteMask >> v & 1) continue;
        AudioTags voiceTags = tags;
        voiceTags.title += " (voice " + std::to_string(v + 1) + ")";
        open(output.stems[v], voiceTags);
        voices[v] = current->block.data();
      }
    }

    int16_t* const mix = outputs[0].block.data();
    uint64_t done = 0;
    while (done < plan.frames) {
      // A stop signal ends the render here; unwinding removes the unfinished
      // files and leaves the targets as they were.
      playqrt::ThrowIfStopRequested();
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, plan.frames - done));
      const size_t got =
          voices.empty() ? qrt_render(song, mix, want) : qrt_render_voices(song, mix, voices.data(), want);
      if (got != want) {
        // The plan follows the library's own timeline, so this means the two
        // disagree; a short file must not pass for a whole one.
        throw songFailed("the song ended " + std::to_string(plan.frames - done - got) +
                         " sample frames before its timeline says");
      }
      for (Output& out : outputs) {
        current = &out;
        // Each file fades on its own (rounded), the voices like the mix.
        qrtcli::ApplyFade(out.block.data(), got, done, plan);
        out.writer->Write(out.block.data(), got);
      }
      done += got;
      planned.Written(got);
    }
    for (Output& out : outputs) {
      current = &out;
      out.writer->Finish();
    }
    for (Output& out : outputs) {
      current = &out;
      out.file->Commit();
    }
  } catch (const playqrt::OutputRefused& refused) {
    throw failed(RefusalText(refused));
  } catch (const AudioWriteFailure& failure) {
    // A reader that went away (`qrtrender -o - song.qrt | head -c 100`) wants
    // no more: the batch ends quietly, as other tools on a pipe do.
    if (current->file && current->file->ReaderGone()) throw ReaderGone();
    throw failed(failure.what());
  } catch (const playqrt::FileFailure& failure) {
    if (current->file && current->file->ReaderGone()) throw ReaderGone();
    throw failed(FailureText(failure));
  }
}

}  // namespace qrtrender
