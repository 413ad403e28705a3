/*
 * Turns a table of bars into an xm::Module. ComposeWinterPiece walks the bars in order, and for
 * each one the Write functions place cells for melody, echo, pad, bass and percussion into a
 * shared Score, which maps song-wide rows onto patterns. Note names become XM note numbers on the
 * way. Once the last bar is written, the patterns move out of the Score into the module, beside
 * the playing order and the instruments that the cells refer to by number.
 */
#include "WinterPiece.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Instruments.h"

namespace winter {
namespace {

constexpr int kRowsPerBar = 16;
constexpr int kBarsPerPattern = 4;
constexpr int kEchoDelayRows = 3;

// Each pad group takes three channels, one per chord voice: kPadA covers 2 to 4 and kPadB 5 to 7,
// so kBass is 8, kPercussion 9 and kChannels 10.
enum Channel { kMelody, kEcho, kPadA, kPadB = kPadA + 3, kBass = kPadB + 3, kPercussion, kChannels };
// Numbers start at 1 because 0 in a cell means no instrument; they must follow the order of
// module.instruments in ComposeWinterPiece.
enum InstrumentNumber { kBell = 1, kPad, kBassInstrument, kKick, kShaker };

struct Chord {
  const char* pad[3];
  const char* root;
  const char* fifth;
};

const std::map<std::string, Chord>& Chords() {
  static const std::map<std::string, Chord> chords = {
      {"Am", {{"A3", "C4", "E4"}, "A2", "E3"}}, {"F", {{"A3", "C4", "F4"}, "F2", "C3"}},
      {"C", {{"G3", "C4", "E4"}, "C2", "G2"}},  {"G", {{"G3", "B3", "D4"}, "G2", "D3"}},
      {"E", {{"G#3", "B3", "E4"}, "E2", "B2"}}, {"Dm", {{"A3", "D4", "F4"}, "D2", "A2"}},
  };
  return chords;
}

struct Bar {
  const char* chord;
  // Notes with their length in rows; "-" rests.
  const char* melody;
  bool percussion;
};

// Four phrases of four bars; the last ends on the dominant, E major, which
// resolves into the opening A minor when the song loops.
constexpr Bar kBars[] = {
    {"Am", "A4:2 C5:2 E5:4 D5:2 C5:2 B4:4", false},
    {"F", "C5:6 A4:2 F4:4 A4:4", false},
    {"C", "G4:2 C5:2 E5:4 G5:4 E5:4", false},
    {"G", "D5:6 B4:2 G4:4 -:4", false},
    {"Am", "A4:2 C5:2 E5:4 A5:4 G5:2 E5:2", true},
    {"F", "F5:6 E5:2 C5:4 A4:4", true},
    {"C", "E5:4 D5:2 C5:2 G4:4 C5:4", true},
    {"E", "B4:6 G#4:2 E4:4 -:4", true},
    {"Dm", "D5:4 F5:4 A5:6 G5:2", true},
    {"Am", "E5:8 C5:4 A4:4", true},
    {"G", "B4:4 D5:4 G5:4 F5:2 D5:2", true},
    {"C", "E5:12 -:4", true},
    {"F", "A5:4 G5:2 F5:2 C5:4 A4:4", true},
    {"G", "B4:4 D5:2 G5:2 F5:4 D5:4", true},
    {"Am", "C5:4 E5:4 A5:4 E5:4", true},
    {"E", "G#5:4 E5:2 B4:2 G#4:4 B4:4", true},
};

// "C4" is XM note 49; sharps are written "C#4".
std::uint8_t Note(const std::string& name) {
  // A letter's position is its semitone above C, with spaces standing for the sharps: G is at 7,
  // so "G#3" gives 1 + 3 * 12 + 8 = 45.
  static const char kLetters[] = "C D EF G A B";
  const char* letter = std::strchr(kLetters, name.at(0));
  if (letter == nullptr || name.size() < 2) throw std::invalid_argument("bad note " + name);
  int semitone = static_cast<int>(letter - kLetters);
  std::size_t next = 1;
  if (name[next] == '#') ++semitone, ++next;
  const int octave = name.at(next) - '0';
  return static_cast<std::uint8_t>(1 + octave * 12 + semitone);
}

// The volume column sets a volume with 0x10 plus a level of 0..64, so 54 is stored as 0x46.
std::uint8_t Volume(int level) { return static_cast<std::uint8_t>(0x10 + level); }

// Every pattern has the same number of rows: 64 for the full song, 32 for the two-bar version.
class Score {
 public:
  explicit Score(int bars) : rows_(bars * kRowsPerBar) {
    const int barsPerPattern = std::min(bars, kBarsPerPattern);
    for (int first = 0; first < bars; first += barsPerPattern)
      patterns_.emplace_back(barsPerPattern * kRowsPerBar, kChannels);
  }

  // Rows count through the whole song and wrap at its end, so an echo that
  // spills past the last row sounds at the start of the next time round.
  void Put(int row, int channel, xm::Cell cell) {
    row %= rows_;
    // With 64-row patterns, song row 70 lands in pattern 1, row 6. A cell already there is
    // replaced.
    const int patternRows = patterns_.front().rows;
    patterns_[static_cast<std::size_t>(row / patternRows)].At(row % patternRows, channel) = cell;
  }

  // Leaves the Score without patterns, so this has to be the last call on it; Put needs at least
  // one.
  std::vector<xm::Pattern> TakePatterns() { return std::move(patterns_); }

 private:
  int rows_;
  std::vector<xm::Pattern> patterns_;
};

xm::Cell Struck(const std::string& note, int instrument, int volume, int panning) {
  return {Note(note), static_cast<std::uint8_t>(instrument), Volume(volume), xm::kEffectSetPanning,
          static_cast<std::uint8_t>(panning)};
}

// Each token is a pitch, a colon and a length in rows. A rest writes nothing and only moves the
// row on, so the note before it keeps ringing.
void WriteMelody(Score& score, int barStart, const char* melody) {
  std::istringstream tokens(melody);
  std::string token;
  int row = barStart;
  while (tokens >> token) {
    const auto colon = token.find(':');
    const std::string pitch = token.substr(0, colon);
    if (pitch != "-") {
      score.Put(row, kMelody, Struck(pitch, kBell, 54, 0x60));
      // The echo has its own channel, so it never cuts off the melody, and it may fall in the next
      // bar: a note on row 14 echoes on that bar's row 1.
      score.Put(row + kEchoDelayRows, kEcho, Struck(pitch, kBell, 20, 0xB0));
    }
    row += std::stoi(token.substr(colon + 1));
  }
  // Lengths must add up to exactly one bar, as in 2+2+4+2+2+4 = 16; otherwise the melody would
  // drift against the chords.
  if (row != barStart + kRowsPerBar) throw std::logic_error(std::string("bar length: ") + melody);
}

// Alternate bars use alternate pad channels, so each chord swells in while
// the previous one fades out after its key-off.
void WritePad(Score& score, int bar, const Chord& chord) {
  const int barStart = bar * kRowsPerBar;
  const int voices = bar % 2 == 0 ? kPadA : kPadB;
  const int fading = bar % 2 == 0 ? kPadB : kPadA;
  constexpr int kPanning[] = {0x50, 0x80, 0xB0};
  for (int voice = 0; voice < 3; ++voice) {
    score.Put(barStart, voices + voice, Struck(chord.pad[voice], kPad, 32, kPanning[voice]));
    // In bar 0 this key-off releases the chord of the last bar when the song loops, which works
    // because both versions have an even number of bars.
    score.Put(barStart, fading + voice, {xm::kKeyOff, 0, 0, 0, 0});
  }
}

void WriteBass(Score& score, int barStart, const Chord& chord) {
  score.Put(barStart, kBass, Struck(chord.root, kBassInstrument, 56, 0x80));
  score.Put(barStart + 8, kBass, Struck(chord.fifth, kBassInstrument, 44, 0x80));
  score.Put(barStart + 12, kBass, Struck(chord.root, kBassInstrument, 36, 0x80));
}

void WritePercussion(Score& score, int barStart) {
  // Kicks fall on rows 0 and 8, louder shakers on 4 and 12, and soft ones on the remaining even
  // rows. Both samples are tuned with middle C as their tone, so "C4" plays them at about their
  // recorded speed.
  for (int row = 0; row < kRowsPerBar; row += 2) {
    const bool kick = row % 8 == 0;
    const int volume = kick ? 48 : (row % 4 == 0 ? 26 : 13);
    score.Put(barStart + row, kPercussion, Struck("C4", kick ? kKick : kShaker, volume, 0x90));
  }
}

}  // namespace

xm::Module ComposeWinterPiece(bool shortLoop) {
  const int bars = shortLoop ? 2 : static_cast<int>(std::size(kBars));
  Score score(bars);
  for (int bar = 0; bar < bars; ++bar) {
    const Bar& written = kBars[bar];
    const Chord& chord = Chords().at(written.chord);
    const int barStart = bar * kRowsPerBar;
    WriteMelody(score, barStart, written.melody);
    WritePad(score, bar, chord);
    WriteBass(score, barStart, chord);
    // The opening bars have no percussion of their own, so the short version switches it on to let
    // every instrument be heard.
    if (written.percussion || shortLoop) WritePercussion(score, barStart);
  }

  xm::Module module;
  module.name = shortLoop ? "Vornly snow (short)" : "Vornly snow";
  module.channels = kChannels;
  // 2.5 s / 100 per tick, 6 ticks a row: 0.15 s per row, a beat of four rows at 100 per minute.
  module.speed = 6;
  module.tempo = 100;
  module.patterns = score.TakePatterns();
  for (std::size_t i = 0; i < module.patterns.size(); ++i) module.order.push_back(static_cast<std::uint8_t>(i));
  module.restartPosition = 0;
  module.instruments = {Bell(), Pad(), Bass(), SoftKick(), Shaker()};
  return module;
}

}  // namespace winter
