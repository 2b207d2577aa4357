#include "tools/qrtrender/output_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "hostio/shown_name.h"
#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  std::string base = slash == std::string::npos ? songPath : songPath.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot != 0) base.erase(dot);
  return base;
}

OutputPlan PlanOutputs(const Options& options) {
  OutputPlan plan;
  const std::string& o = options.output;
  const AudioFormat fallback = options.format.value_or(AudioFormat::Wav);
  const size_t songs = options.songs.size();
  const bool several = songs > 1;

  if (o == "-") {
    if (several) {
      plan.error = "-o - writes one song to standard output; give a folder/ or a name with {name} for several";
      return plan;
    }
    plan.outputs.push_back({"-", fallback});
    return plan;
  }

  const bool folder = !o.empty() && (o.back() == '/' || IsFolder(o));
  const bool pattern = o.find("{name}") != std::string::npos;
  if (!o.empty() && !folder && !pattern && several) {
    plan.error = "-o " + playqrt::ConsoleName(o) + " names one file; give a folder/ or a name with {name} for several songs";
    return plan;
  }

  std::map<std::string, std::string> songByOutput;
  for (const std::string& song : options.songs) {
    PlannedOutput out;
    const std::string stem = SongStem(song);
    if (o.empty() || folder) {
      out.format = fallback;
      const std::string name = stem + "." + std::string(FormatExtension(out.format));
      if (o.empty()) {
        const size_t slash = song.find_last_of('/');
        out.path = (slash == std::string::npos ? "" : song.substr(0, slash + 1)) + name;
      } else {
        out.path = o + (o.back() == '/' ? "" : "/") + name;
      }
    } else {
      out.path = pattern ? ReplaceAll(o, "{name}", stem) : o;
      const auto byName = FormatFromPath(out.path);
      if (!options.format && !byName) {
        plan.error = "cannot tell the format of " + playqrt::ConsoleName(out.path) + " from its extension; give --format";
        return plan;
      }
      out.format = options.format ? *options.format : *byName;
    }
    const std::string key = std::filesystem::path(out.path).lexically_normal().string();
    const auto [it, added] = songByOutput.emplace(key, song);
    if (!added) {
      plan.error = playqrt::ConsoleName(it->second) + " and " + playqrt::ConsoleName(song) + " would both be written to " +
                   playqrt::ConsoleName(out.path);
      return plan;
    }
    plan.outputs.push_back(out);
  }
  return plan;
}

}  // namespace qrtrender
