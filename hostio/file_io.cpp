#include "hostio/file_io.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "hostio/shown_name.h"

namespace playqrt {
namespace {

const char* FailureText(int number) {
  switch (number) {
    case FileNotFound: return "file not found";
    case PathNotFound: return "path not found";
    case TooManyOpenFiles: return "too many open files";
    case AccessDenied: return "access denied";
    case DiskReadError: return "disk read error";
    case DiskWriteError: return "disk write error";
    case FileNotOpen: return "file not open";
  }
  return "file error";
}

}  // namespace

FileFailure::FileFailure(int number, std::string path, std::string reason, int hostError)
    : std::runtime_error(std::move(reason)), number_(number), path_(std::move(path)), hostError_(hostError) {}

std::string FileFailureReport(const FileFailure& failure, std::string_view shownPath) {
  std::string report = "?File error " + std::to_string(failure.Number()) + " (" + FailureText(failure.Number()) + "): ";
  report += shownPath;
  report += ": ";
  report += failure.what();
  return report;
}

std::string FileFailureReport(const FileFailure& failure) {
  return FileFailureReport(failure, ConsoleName(failure.Path()));
}

FileTooLarge::FileTooLarge(std::string path, uint64_t limit, std::string reason)
    : FileFailure(DiskReadError, std::move(path), std::move(reason), EFBIG), limit_(limit) {}

FileBytes InputFile::ReadToEnd(std::span<const uint8_t> start, uint64_t limit) {
  const auto tooLarge = [&] {
    Release();
    throw FileTooLarge(path_, limit);
  };
  // A regular file says its size: one larger than the limit is refused
  // before a byte of it is held.
  if (sizeHint_ > limit) tooLarge();
  // Room for one byte more than the reported size, so that the read that
  // finds the end needs no larger buffer when the size was right; and never
  // more than one byte beyond the limit, which is all it takes to know.
  constexpr uint64_t FirstBufferForPipes = 64 * 1024;
  const uint64_t most = std::min<uint64_t>(limit, std::numeric_limits<size_t>::max() - 1) + 1;
  uint64_t capacity = std::max<uint64_t>(start.size(), sizeHint_) + 1;
  if (sizeHint_ == 0) capacity = std::max(capacity, FirstBufferForPipes);
  capacity = std::min(capacity, most);
  if (start.size() > limit) tooLarge();
  auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  std::copy(start.begin(), start.end(), data.get());
  uint64_t size = start.size();
  for (;;) {
    if (size == capacity) {
      if (capacity >= most) tooLarge();
      const uint64_t larger = std::min(capacity * 2, most);
      auto grown = std::make_unique_for_overwrite<uint8_t[]>(larger);
      std::copy(data.get(), data.get() + size, grown.get());
      data = std::move(grown);
      capacity = larger;
    }
    const size_t got = ReadUpTo({data.get() + size, static_cast<size_t>(capacity - size)});
    size += got;
    if (size < capacity) break;  // ReadUpTo stops short only at the end
  }
  if (const int error = Release(); error != 0) ThrowFileFailure(FileOperation::Close, error, path_);
  // A buffer grown by doubling can be nearly half empty; hand on one of the
  // right size then, since the song keeps it for as long as it plays.
  if (capacity - size > size / 8 + 4096) {
    auto exact = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::copy(data.get(), data.get() + size, exact.get());
    data = std::move(exact);
  }
  return FileBytes{std::move(data), static_cast<uint32_t>(size)};
}

FileBytes ReadWholeFile(const std::string& path, uint64_t limit) {
  InputFile file(path);
  return file.ReadToEnd({}, limit);
}

}  // namespace playqrt
