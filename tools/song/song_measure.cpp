// song-measure SHOW.wav [GREETINGS_START [FLASH_TIME...]]: the numbers a listener's complaints
// turn into, from a WAV a program wrote: upper-band share and centroid, stereo width, the
// sub-bass of the greetings, loudness, peaks and balance, how strongly a hit marks each picture
// flash and how long it rings, and how the song ends.
#include <cstdio>
#include <cstdlib>

#include "audio_measure.h"

// Loads the WAV once and hands the same buffer to each measurement, printing as it goes. The end
// of the leading silence bounds only the whole-song spectrum and the correlation; loudness, peaks
// and balance take the full buffer. Times on the command line count in seconds from the start of
// the file, not from the first sound.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: song-measure SHOW.wav [GREETINGS_START [FLASH_TIME...]]\n");
    return 2;
  }
  const song::StereoPcm pcm = song::ReadWav(argv[1]);
  // A zero rate signals a failed read, and must be caught before the division by the rate below.
  if (!pcm.rate) {
    std::fprintf(stderr, "song-measure: %s is not a 16-bit PCM WAV\n", argv[1]);
    return 1;
  }
  // Both channels' magnitudes are summed, so sound on one side alone ends the silence.
  size_t first = 0;
  while (first < pcm.left.size() && std::fabs(pcm.left[first]) + std::fabs(pcm.right[first]) < 1e-3f) ++first;
  const double start = static_cast<double>(first) / pcm.rate, end = pcm.seconds();
  const auto whole = song::SpectrumOf(pcm, start, end);
  std::printf("length %.2f s, sound from %.3f s\n", end, start);
  std::printf("2-11 kHz share %.2f %%, centroid %.0f Hz, L/R correlation %.3f\n",
              100 * whole.Share(2000, 11000), whole.Centroid(), song::ChannelCorrelation(pcm, start, end));
  std::printf("above 11 kHz %.3f %%, below 65 Hz %.1f %%\n", 100 * whole.Share(11000, 1e9),
              100 * whole.Share(0, 65));
  std::printf("loudness %.1f LUFS, true peak %.2f dBTP, %zu clipped samples, right side %+.2f dB\n",
              song::IntegratedLoudness(pcm), song::TruePeakDb(pcm), song::ClippedSamples(pcm),
              song::SideRmsDb(pcm, 1) - song::SideRmsDb(pcm, 0));
  if (argc > 2) {
    const double greet = std::atof(argv[2]);
    const auto g = song::SpectrumOf(pcm, greet, end);
    std::printf("greetings from %.1f s: below 65 Hz %.1f %%\n", greet, 100 * g.Share(0, 65));
    const auto before = song::SpectrumOf(pcm, greet, greet + 60),
               last = song::SpectrumOf(pcm, end - 90, end - 30);
    std::printf(
        "  first minute %.1f dB centroid %.0f Hz; a minute before the last 30 s %.1f dB centroid %.0f Hz\n",
        song::RmsDb(pcm, greet, greet + 60), before.Centroid(), song::RmsDb(pcm, end - 90, end - 30),
        last.Centroid());
  }
  const song::BrightnessTrace trace(pcm);
  // Flash times start at the third argument, so they can't be given without a greetings time.
  for (int i = 3; i < argc; ++i) {
    const double t = std::atof(argv[i]);
    auto [hit, at] = trace.StrongestHitNear(t, 0.06);
    // A positive offset means the hit comes after the flash: 12.03 against 12.00 prints +30 ms.
    std::printf("flash %.2f s: strongest hit %.1f dB at %+.0f ms, 0.7 s later %.1f dB down\n", t, hit,
                1000 * (at - t), trace.FallDb(t, 0.7));
  }
  std::printf("level of the last 12 s, 0.2 s steps (dB):\n");
  // Stopping 0.1 s early keeps rounding drift from adding a step at the very end. A row breaks
  // when the remainder passes 1.75: 1.8 s does, 1.6 s does not.
  for (double t = end - 12; t < end - 0.1; t += 0.2)
    std::printf("%.1f:%.0f%s", t, song::RmsDb(pcm, t, t + 0.2),
                std::fmod(t - end + 12, 2.0) > 1.75 ? "\n" : " ");
  std::printf("\n");
  return 0;
}
