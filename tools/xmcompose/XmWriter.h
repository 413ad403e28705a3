// A small writer for Extended Module (XM) files, version 1.04: patterns in the
// packed form, one 16-bit sample per instrument, volume envelope and fadeout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

constexpr std::uint8_t kKeyOff = 97;
// Effect 8xx: set the channel's panning.
constexpr std::uint8_t kEffectSetPanning = 0x8;

// Note 1 is C-0 and 49 is C-4; 0 leaves the cell without a note.
struct Cell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;  // volume column byte as stored: 0x10 + 0..64 sets the volume
  std::uint8_t effect = 0;
  std::uint8_t parameter = 0;
};

struct Pattern {
  Pattern(int rowCount, int channelCount)
      : rows(rowCount), channels(channelCount), cells(static_cast<std::size_t>(rowCount * channelCount)) {}
  Cell& At(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
  const Cell& At(int row, int channel) const { return cells[static_cast<std::size_t>(row * channels + channel)]; }
  int rows;
  int channels;
  std::vector<Cell> cells;
};

struct EnvelopePoint {
  std::uint16_t tick;
  std::uint16_t value;  // 0..64
};

struct Sample {
  std::string name;
  std::vector<std::int16_t> frames;
  // A forward loop over [loopStart, loopStart + loopLength) frames; no loop when 0.
  std::uint32_t loopStart = 0;
  std::uint32_t loopLength = 0;
  std::uint8_t volume = 64;
  std::uint8_t panning = 128;
  std::int8_t relativeNote = 0;
  std::int8_t finetune = 0;
};

struct Instrument {
  std::string name;
  Sample sample;
  // An empty envelope leaves the volume to the notes alone.
  std::vector<EnvelopePoint> volumeEnvelope;
  int sustainPoint = -1;
  // Volume lost per tick after a key-off, out of 32768 (FT2's scale).
  std::uint16_t fadeout = 0;
};

struct Module {
  std::string name;
  int channels = 4;
  int speed = 6;    // ticks per row
  int tempo = 125;  // beats per minute in the tracker's sense: 2.5 s / tempo per tick
  std::vector<std::uint8_t> order;
  std::uint16_t restartPosition = 0;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// Sets the sample's relative note and finetune so that C-4 plays a tone of
// `toneHz` recorded at `sampleRate` as middle C (261.63 Hz).
void TuneToMiddleC(Sample& sample, double sampleRate, double toneHz);

std::vector<std::byte> Write(const Module& module);

}  // namespace xm
