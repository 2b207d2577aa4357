#pragma once

// The bytes of the next song file, in the module's memory: the script asks
// for room, copies the file in, and the module hands the bytes to its engine.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "synth/engine.h"

namespace playqrt::web {

class SongBuffer {
 public:
  // Room for `size` bytes; null when the memory cannot grow that far.
  uint8_t* Reserve(uint32_t size) {
    bytes_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    size_ = bytes_ ? size : 0;
    return bytes_.get();
  }

  std::span<const uint8_t> Bytes() const { return {bytes_.get(), size_}; }

  // Loads the bytes into the engine, which keeps them; empty afterwards.
  SongStatus LoadInto(Engine& engine) {
    if (!bytes_) return SongStatus::BadSongData;
    const uint32_t size = std::exchange(size_, 0);
    return engine.Load(std::move(bytes_), size);
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_ = 0;
};

}  // namespace playqrt::web
