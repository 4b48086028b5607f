// Ogg tones: the system sounds, an effect, a voice and music.
#include "demogen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "demo_palette.h"
#include "writers/audio_writer.h"

namespace demogen {

// A mono sine tone with short fades at both ends, as Ogg Vorbis.
Bytes OggTone(double frequency, double seconds) {
  constexpr int kRate = 22050;
  const int frames = static_cast<int>(seconds * kRate);
  const int fade = std::max(1, std::min(kRate / 50, frames / 2));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(0, frames)));
  for (int t = 0; t < frames; ++t) {
    const double envelope = std::min({1.0, static_cast<double>(t) / fade, static_cast<double>(frames - t) / fade});
    samples[static_cast<std::size_t>(t)] =
        static_cast<std::int16_t>(std::lrint(0.4 * 32767.0 * envelope * std::sin(2.0 * M_PI * frequency * t / kRate)));
  }
  return vesk_test::OggVorbisBytes(1, kRate, samples);
}

// Notes in turn, each rising and falling softly, for the whole length; a low
// rate keeps a long piece quick to encode.
Bytes OggPhrase(std::span<const double> notes, double noteSeconds, double seconds) {
  constexpr int kRate = 11025;
  const int frames = static_cast<int>(seconds * kRate);
  const int noteFrames = std::max(1, static_cast<int>(noteSeconds * kRate));
  const int fade = std::max(1, std::min(kRate / 20, noteFrames / 2));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max(0, frames)));
  for (int t = 0; t < frames; ++t) {
    const int within = t % noteFrames;
    const double frequency = notes[static_cast<std::size_t>(t / noteFrames) % notes.size()];
    const double envelope =
        std::min({1.0, static_cast<double>(within) / fade, static_cast<double>(noteFrames - within) / fade});
    samples[static_cast<std::size_t>(t)] =
        static_cast<std::int16_t>(std::lrint(0.4 * 32767.0 * envelope * std::sin(2.0 * M_PI * frequency * t / kRate)));
  }
  return vesk_test::OggVorbisBytes(1, kRate, samples);
}

void WriteTones() {
  struct Tone {
    const char* name;
    double frequency;
    double seconds;
  };
  const Tone tones[] = {
      {"sys\\001.ogg", 880.0, 0.15},     {"sys\\002.ogg", 660.0, 0.15},    {"sys\\004.ogg", 440.0, 0.2},
      {"se\\se_533b.ogg", 1200.0, 0.1}, {"se\\se_531.ogg", 990.0, 0.25},  {"se\\demo_se.ogg", 520.0, 0.3},
      {"voice\\cast1\\demo001.ogg", 330.0, 1.0}, {"bgm\\demo_bgm.ogg", 262.0, 3.0}, {"bgm\\bgm09.ogg", 196.0, 2.0},
      // The sound room's other tracks; the last two are never played by the demo.
      {"bgm\\bgm01.ogg", 349.0, 1.5}, {"bgm\\bgm90.ogg", 392.0, 1.0},
      {"bgm\\bgm91.ogg", 523.0, 1.0},
      // The choice scene's frame: coming in and arriving.
      {"se\\se_bun01.ogg", 740.0, 0.2}, {"se\\se_kin01.ogg", 1480.0, 0.3},
  };
  for (const Tone& t : tones) {
    const Bytes bytes = OggTone(t.frequency, t.seconds);
    if (bytes.empty()) {
      std::fprintf(stderr, "demogen: cannot encode %s\n", t.name);
      g_Failed = true;
      continue;
    }
    WriteGameFile(t.name, bytes);
  }
  // The ending theme plays through the whole staff roll.
  namespace pal = demo_palette;
  const Bytes theme = OggPhrase(pal::kEndingThemeNotes, pal::kEndingThemeNoteSeconds, pal::kEndingThemeSeconds);
  if (theme.empty()) {
    std::fprintf(stderr, "demogen: cannot encode bgm\\bgm29.ogg\n");
    g_Failed = true;
  } else {
    WriteGameFile("bgm\\bgm29.ogg", theme);
  }
}

}  // namespace demogen
