/*
 * Maps a custom wave's operators to 16 flat bytes, four per operator in the order oct, amp, wav,
 * env. The text and edit functions then address a byte as half * 8 + operator * 4 + field. Edits
 * wrap modulo 256 without masking, so the text functions reduce whatever they read.
 */
#include "player/wave_editor.h"

#include <algorithm>
#include <array>

#include "player/player_text.h"

namespace playqrt {
namespace {

constexpr size_t HalfBytes = 8;
constexpr std::array<std::string_view, 4> WaveNames = {"SIN ", "COS ", "SAW ", "SQR "};
constexpr std::array<std::string_view, 4> EnvelopeNames = {"MAX ", "RUP ", "RDN ", "TRI "};

// Half 1, operator 1 starts at byte 8 + 4 = 12.
size_t OperatorStart(int half, int op) { return static_cast<size_t>(half) * HalfBytes + static_cast<size_t>(op) * 4; }

}  // namespace

std::array<uint8_t, 16> WaveBytes(const CustomWave& wave) {
  std::array<uint8_t, 16> bytes{};
  for (size_t k = 0; k < wave.size(); ++k) {
    const WaveOperator& op = wave[k];
    bytes[4 * k] = op.oct;
    bytes[4 * k + 1] = op.amp;
    bytes[4 * k + 2] = op.wav;
    bytes[4 * k + 3] = op.env;
  }
  return bytes;
}

void SetWaveBytes(CustomWave& wave, const std::array<uint8_t, 16>& bytes) {
  for (size_t k = 0; k < wave.size(); ++k) {
    wave[k] = {bytes[4 * k], bytes[4 * k + 1], bytes[4 * k + 2], bytes[4 * k + 3]};
  }
}

std::string OperatorLine(ConstOperatorBytes wave, int half, int op) {
  const size_t at = OperatorStart(half, op);
  const uint8_t oct = wave[at];
  const uint8_t amp = wave[at + 1];
  // Half cycles in tenths, from the raw byte: 8-bit arithmetic as shown.
  const unsigned t = ((oct + 1u) * 5u) % 256u;
  const unsigned level = amp & 0x3Fu;
  std::string line;
  // The & 15 keeps the index below 16 when t reaches 100 or more; for example, t = 125 indexes 12.
  line += HexDigits[(t / 10) & 15];
  line += '.';
  line += HexDigits[t % 10];
  line += ' ';
  // Bit 0x40 is the sign and the low six bits are the level, so 0x48 shows as -08; bit 0x80 is not
  // read.
  line += (amp & 0x40) ? '-' : '+';
  line += HexDigits[level / 10];
  line += HexDigits[level % 10];
  line += ' ';
  line += WaveNames[wave[at + 2] & 3];
  line += EnvelopeNames[wave[at + 3] & 3];
  return line;
}

std::string OperatorHexLine(ConstOperatorBytes wave, int half, int op) {
  std::string line;
  for (size_t k = 0; k < 4; ++k) line += "0" + FormatHex2(wave[OperatorStart(half, op) + k]) + " ";
  return line;
}

void ChangeOperatorByte(OperatorBytes wave, int half, int index, bool shift, bool ctrl) {
  const uint8_t step = ctrl ? 64 : 1;
  uint8_t& b = wave[static_cast<size_t>(half) * HalfBytes + static_cast<size_t>(index)];
  b = static_cast<uint8_t>(shift ? b - step : b + step);
}

void ClearHalf(OperatorBytes wave, int half) {
  std::fill_n(wave.begin() + half * static_cast<int>(HalfBytes), HalfBytes, uint8_t{0});
}

// Discarding NoiseTableSize outputs makes the first random key continue where the noise table's
// draws stopped.
WaveEditorState::WaveEditorState() : CustomWaves(DefaultOperators), Random(NoiseSeed) { Random.discard(NoiseTableSize); }

void RandomizeHalf(OperatorBytes wave, int half, std::mt19937& generator) {
  for (size_t k = 0; k < HalfBytes; ++k) {
    // Each byte is the top byte of one 32-bit output; the test's draw gives 223 first.
    wave[static_cast<size_t>(half) * HalfBytes + k] = static_cast<uint8_t>(generator() >> 24);
  }
}

void SwapHalves(OperatorBytes wave) {
  // Bytes 0-7 trade places with bytes 8-15, so a second call restores the wave.
  std::swap_ranges(wave.begin(), wave.begin() + HalfBytes, wave.begin() + HalfBytes);
}

}  // namespace playqrt
