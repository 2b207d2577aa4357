#include "tools/qrtrender/output_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "hostio/shown_name.h"
#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether an output can be named next to the song: not for a pipe or a
// device, and not for a name in /dev or /proc (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0), which leads to whatever the shell opened, even a regular
// file, and whose folder is no place for an output. A song that does not
// exist is let through: reading it reports that.
bool HasAFolderOfItsOwn(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path).parent_path(), error);
  if (error) return true;
  const std::string name = folder.string() + "/";
  return name.rfind("/dev/", 0) != 0 && name.rfind("/proc/", 0) != 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string SongStem(const std::string& songPath) {
  const size_t slash = songPath.find_last_of('/');
  const std::string base = slash == std::string::npos ? songPath : songPath.substr(slash + 1);
  std::string stem = base;
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot != 0) stem.erase(dot);
  // "...qrt" would leave "..", which in a pattern such as out/{name}/x.wav
  // leads out of out/: such a stem is the whole file name instead (a file
  // name holds no '/' and is never "." or "..").
  if (stem == "." || stem == "..") return base;
  return stem;
}

std::string StemPath(const std::string& mixPath, int voice) {
  const size_t slash = mixPath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = mixPath.find_last_of('.');
  // A leading dot starts a hidden file's name, not an extension.
  const bool extension = dot != std::string::npos && dot > nameStart;
  const std::string tag = ".voice" + std::to_string(voice);
  return extension ? mixPath.substr(0, dot) + tag + mixPath.substr(dot) : mixPath + tag;
}

OutputPlan PlanOutputs(const Options& options) {
  OutputPlan plan;
  const std::string& o = options.output;
  const AudioFormat fallback = options.format.value_or(AudioFormat::Wav);
  const size_t songs = options.songs.size();
  const bool several = songs > 1;

  // /dev/stdout is standard output by another name: written as `-o -`,
  // whatever standard output is.
  const bool voicePattern = o.find("{voice}") != std::string::npos;
  if (voicePattern && !options.stems) {
    plan.error = "{voice} in -o names the files of the voices; give --stems";
    return plan;
  }
  if (o == "-" || o == "/dev/stdout") {
    if (options.stems) {
      plan.error = "--stems writes a file for each voice; give -o FILE, a folder/ or a name with {name}";
      return plan;
    }
    if (several) {
      plan.error = "-o - writes one song to standard output; give a folder/ or a name with {name} for several";
      return plan;
    }
    plan.outputs.push_back({"-", fallback, {}});
    return plan;
  }

  const bool folder = !o.empty() && (o.back() == '/' || IsFolder(o));
  const bool pattern = o.find("{name}") != std::string::npos;
  if (!o.empty() && !folder && !pattern && several) {
    plan.error = "-o " + playqrt::ConsoleName(o) + " names one file; give a folder/ or a name with {name} for several songs";
    return plan;
  }

  // Each file's name, once for the mix and once for each voice: `target`
  // is -o with {voice} replaced (the song's name may hold "{voice}" too,
  // which stays as it is).
  auto pathFor = [&](const std::string& song, const std::string& stem, const std::string& target) {
    if (target.empty()) {
      const size_t slash = song.find_last_of('/');
      return (slash == std::string::npos ? "" : song.substr(0, slash + 1)) + stem + "." +
             std::string(FormatExtension(fallback));
    }
    if (folder) return target + (target.back() == '/' ? "" : "/") + stem + "." + std::string(FormatExtension(fallback));
    return pattern ? ReplaceAll(target, "{name}", stem) : target;
  };

  std::map<std::string, std::string> songByOutput;
  for (const std::string& song : options.songs) {
    PlannedOutput out;
    const std::string stem = SongStem(song);
    // Next to the song only where the song is a file of its own: a pipe or a
    // device (/dev/stdin) has no folder to write into.
    if (o.empty() && !HasAFolderOfItsOwn(song)) {
      plan.error = "cannot name an output for " + playqrt::ConsoleName(song) +
                   " next to it (not a file in a folder of its own); give -o FILE, or -o - for standard output";
      return plan;
    }
    out.path = pathFor(song, stem, voicePattern ? ReplaceAll(o, "{voice}", "mix") : o);
    if (o.empty() || folder) {
      out.format = fallback;
    } else {
      const auto byName = FormatFromPath(out.path);
      if (!options.format && !byName) {
        plan.error = "cannot tell the format of " + playqrt::ConsoleName(out.path) + " from its extension; give --format";
        return plan;
      }
      out.format = options.format ? *options.format : *byName;
    }
    for (int voice = 1; voice <= 8 && options.stems; ++voice) {
      out.stems.push_back(voicePattern ? pathFor(song, stem, ReplaceAll(o, "{voice}", std::to_string(voice)))
                                       : StemPath(out.path, voice));
    }
    // No two files of the plan in one place, whichever songs they are of.
    std::vector<std::string> files = out.stems;
    files.insert(files.begin(), out.path);
    std::set<std::string> own;
    for (const std::string& file : files) {
      const std::string key = std::filesystem::path(file).lexically_normal().string();
      if (!own.insert(key).second) {
        plan.error = playqrt::ConsoleName(song) + " would write two of its files to " + playqrt::ConsoleName(file);
        return plan;
      }
      const auto [it, added] = songByOutput.emplace(key, song);
      if (!added) {
        plan.error = playqrt::ConsoleName(it->second) + " and " + playqrt::ConsoleName(song) + " would both be written to " +
                     playqrt::ConsoleName(file);
        return plan;
      }
    }
    plan.outputs.push_back(out);
  }
  return plan;
}

}  // namespace qrtrender
