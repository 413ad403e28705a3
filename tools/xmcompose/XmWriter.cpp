/*
 * Serialises a Module into the bytes of an XM file by appending to a single ByteWriter, never
 * going back to patch a value. Write emits the file header, then the patterns, then each
 * instrument's header followed directly by its sample header and sample data. Sizes that precede
 * their data are therefore constants or are worked out beforehand. TuneToMiddleC stands apart: it
 * fills in a sample's pitch fields, which must be done before Write stores them.
 */
#include "XmWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace xm {
namespace {

// XM stores every number little-endian whatever the machine.
class ByteWriter {
 public:
  // Keeps only the low eight bits, which lets U16 and U32 pass on wider values: U16(0x0104)
  // appends 04, then 01.
  void U8(unsigned value) { bytes_.push_back(static_cast<std::byte>(value & 0xFF)); }
  void U16(unsigned value) {
    U8(value);
    U8(value >> 8);
  }
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  // Fixed-width text field, padded with zeros and cut to fit.
  void Text(const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
  }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, std::byte{0}); }
  std::vector<std::byte>& Bytes() { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

// The header sizes count their own four-byte size field: 4 + 8 * 2 + 256 = 276 here, and 4 + 1 + 2
// + 2 = 9 for a pattern. Adding or removing a field in a writer below means changing its constant
// too.
constexpr std::uint32_t kHeaderSize = 276;
constexpr std::uint32_t kPatternHeaderSize = 9;
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kSampleHeaderSize = 40;
constexpr unsigned kLinearFrequencies = 1;
constexpr unsigned kForwardLoop = 1;
constexpr unsigned kSixteenBit = 0x10;
constexpr unsigned kEnvelopeOn = 1;
constexpr unsigned kEnvelopeSustain = 2;
constexpr std::size_t kMaxEnvelopePoints = 12;

void WriteHeader(ByteWriter& out, const Module& module) {
  out.Text("Extended Module: ", 17);
  out.Text(module.name, 20);
  out.U8(0x1A);
  out.Text("xmcompose", 20);
  out.U16(0x0104);
  out.U32(kHeaderSize);
  out.U16(static_cast<unsigned>(module.order.size()));
  out.U16(module.restartPosition);
  out.U16(static_cast<unsigned>(module.channels));
  out.U16(static_cast<unsigned>(module.patterns.size()));
  out.U16(static_cast<unsigned>(module.instruments.size()));
  out.U16(kLinearFrequencies);
  out.U16(static_cast<unsigned>(module.speed));
  out.U16(static_cast<unsigned>(module.tempo));
  // The order table always takes 256 bytes; the order count written earlier tells how many of them
  // are played.
  for (std::size_t i = 0; i < 256; ++i) out.U8(i < module.order.size() ? module.order[i] : 0);
}

// Each cell starts with a byte whose top bit is set and whose low bits say
// which of the five fields follow, so empty fields take no room.
void PackCell(std::vector<std::byte>& packed, const Cell& cell) {
  const std::uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
  unsigned present = 0x80;
  for (unsigned i = 0; i < 5; ++i)
    if (fields[i] != 0) present |= 1u << i;
  packed.push_back(static_cast<std::byte>(present));
  for (std::uint8_t field : fields)
    if (field != 0) packed.push_back(static_cast<std::byte>(field));
}

// Cells are packed into a separate buffer first because the packed size, a 16-bit field, comes
// before them.
void WritePattern(ByteWriter& out, const Pattern& pattern) {
  std::vector<std::byte> packed;
  for (const Cell& cell : pattern.cells) PackCell(packed, cell);
  if (packed.size() > 0xFFFF) throw std::length_error("pattern too large for XM");
  out.U32(kPatternHeaderSize);
  out.U8(0);
  out.U16(static_cast<unsigned>(pattern.rows));
  out.U16(static_cast<unsigned>(packed.size()));
  out.Bytes().insert(out.Bytes().end(), packed.begin(), packed.end());
}

// Always writes twelve points, 48 bytes, with zeros after the used ones; the number in use is
// stored separately in the instrument header.
void WriteEnvelope(ByteWriter& out, const std::vector<EnvelopePoint>& points) {
  for (std::size_t i = 0; i < kMaxEnvelopePoints; ++i) {
    out.U16(i < points.size() ? points[i].tick : 0);
    out.U16(i < points.size() ? points[i].value : 0);
  }
}

void WriteInstrumentHeader(ByteWriter& out, const Instrument& instrument) {
  if (instrument.volumeEnvelope.size() > kMaxEnvelopePoints) throw std::length_error("too many envelope points");
  out.U32(kInstrumentHeaderSize);
  out.Text(instrument.name, 22);
  out.U8(0);  // type
  out.U16(1);
  out.U32(kSampleHeaderSize);
  out.Zeros(96);  // every note plays sample 0
  WriteEnvelope(out, instrument.volumeEnvelope);
  WriteEnvelope(out, {});
  // A sustain point of -1 cannot be stored, so 0 is written and the missing kEnvelopeSustain flag
  // tells the player to ignore it.
  const int sustain = std::max(instrument.sustainPoint, 0);
  out.U8(static_cast<unsigned>(instrument.volumeEnvelope.size()));
  out.U8(0);  // panning envelope points
  out.U8(static_cast<unsigned>(sustain));
  out.U8(0);  // volume loop start
  out.U8(0);  // volume loop end
  out.U8(0);  // panning sustain, loop start, loop end
  out.U8(0);
  out.U8(0);
  unsigned volumeType = 0;
  if (!instrument.volumeEnvelope.empty()) volumeType |= kEnvelopeOn;
  if (instrument.sustainPoint >= 0) volumeType |= kEnvelopeSustain;
  out.U8(volumeType);
  out.U8(0);     // panning envelope off
  out.Zeros(4);  // no auto-vibrato
  out.U16(instrument.fadeout);
  out.Zeros(22);  // reserved, to the header size FT2 writes
}

// XM gives the length and loop bounds in bytes while Sample counts frames, so 44100 frames are
// written as 88200.
void WriteSampleHeader(ByteWriter& out, const Sample& sample) {
  const auto bytesPerFrame = static_cast<std::uint32_t>(sizeof(std::int16_t));
  out.U32(static_cast<std::uint32_t>(sample.frames.size()) * bytesPerFrame);
  out.U32(sample.loopStart * bytesPerFrame);
  out.U32(sample.loopLength * bytesPerFrame);
  out.U8(sample.volume);
  // Signed values go out as two's complement bytes: -23 becomes 233.
  out.U8(static_cast<std::uint8_t>(sample.finetune));
  out.U8(kSixteenBit | (sample.loopLength > 0 ? kForwardLoop : 0));
  out.U8(sample.panning);
  out.U8(static_cast<std::uint8_t>(sample.relativeNote));
  out.U8(0);
  out.Text(sample.name, 22);
}

// Sample data is stored as differences between neighbours.
void WriteSampleData(ByteWriter& out, const Sample& sample) {
  // Starting from 0 makes the first difference the first frame itself, so every sample decodes on
  // its own.
  std::int16_t previous = 0;
  for (std::int16_t value : sample.frames) {
    // The difference wraps modulo 65536, and a reader adding in 16 bits gets the frame back even
    // after a large jump: 100 then 90 is stored as 100, 65526.
    out.U16(static_cast<std::uint16_t>(value - previous));
    previous = value;
  }
}

}  // namespace

void TuneToMiddleC(Sample& sample, double sampleRate, double toneHz) {
  // FT2 plays C-4 of an untuned sample at 8363 Hz.
  constexpr double kMiddleC = 261.6255653;
  // Playing C-4 at this rate shifts the recorded tone to middle C: a 523.2511 Hz tone at 44100 Hz
  // needs 22050 Hz.
  const double rateAtMiddleC = sampleRate * kMiddleC / toneHz;
  const double semitones = 12.0 * std::log2(rateAtMiddleC / 8363.0);
  // Pitch is counted in 1/128 semitones. For 22050 Hz that is 2148 steps, which splits into
  // relative note 16 and finetune 100.
  const auto steps = static_cast<long>(std::lround(semitones * 128.0));
  // The offset keeps the dividend positive down to 64 semitones below, so finetune stays in
  // 0..127: -1 step gives note -1 and finetune 127.
  const long whole = (steps + 64 * 128) / 128 - 64;  // floor division for negative offsets too
  sample.relativeNote = static_cast<std::int8_t>(whole);
  sample.finetune = static_cast<std::int8_t>(steps - whole * 128);
}

std::vector<std::byte> Write(const Module& module) {
  ByteWriter out;
  WriteHeader(out, module);
  for (const Pattern& pattern : module.patterns) WritePattern(out, pattern);
  for (const Instrument& instrument : module.instruments) {
    WriteInstrumentHeader(out, instrument);
    WriteSampleHeader(out, instrument.sample);
    WriteSampleData(out, instrument.sample);
  }
  // Bytes() returns a reference, so without the move the whole file would be copied.
  return std::move(out.Bytes());
}

}  // namespace xm
