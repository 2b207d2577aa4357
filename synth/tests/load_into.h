#pragma once

// Loads song bytes built by a test into an engine.

#include <cstring>
#include <memory>
#include <vector>

#include "synth/engine.h"

namespace playqrt::testing {

inline SongStatus LoadInto(Engine& engine, const std::vector<uint8_t>& bytes, bool readInfoText = true) {
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  return engine.Load(std::move(data), static_cast<uint32_t>(bytes.size()), readInfoText);
}

}  // namespace playqrt::testing
