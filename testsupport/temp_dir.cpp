/*
 * Makes a uniquely named folder under the system's temporary directory, removes it and everything
 * in it on destruction, and reads, writes and lists its files by name.
 */
#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace playqrt::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "playqrt-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX inside the string's own buffer, so the string then holds
  // the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, so a folder that cannot be
  // removed is left behind.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // directory_iterator gives no set order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace playqrt::testing
