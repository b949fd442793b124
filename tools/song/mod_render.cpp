// mod-render FILE OUT.wav [SECONDS [CHANNELS]]: renders a module through libopenmpt to
// 16-bit stereo WAV, for listening and for measuring levels with sox.
// CHANNELS (e.g. "1,4") plays only those channels, to judge the balance.
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "media/wav_writer.h"

// Reads the whole module into memory, applies any channel mutes, then pulls 100 ms chunks into one
// growing buffer and writes the WAV only after rendering ends. Muting comes before the first read
// so that it holds from the first sample. Bad usage exits with 2, a failed load or write with 1.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mod-render FILE OUT.wav [SECONDS [CHANNELS]]\n";
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  try {
    openmpt::module_ext mod(data);
    if (argc > 4) {
      auto* ia = static_cast<openmpt::ext::interactive*>(mod.get_interface(openmpt::ext::interactive_id));
      // Commas at both ends make numbers match whole: "1,4" becomes ",1,4,", which holds ",4," but
      // not ",14,".
      std::string solo = std::string(",") + argv[4] + ",";
      for (int ch = 0; ch < mod.get_num_channels(); ++ch)
        ia->set_channel_mute_status(ch, solo.find("," + std::to_string(ch + 1) + ",") == std::string::npos);
    }
    const int rate = 48000;
    double limit = argc > 3 ? std::atof(argv[3]) : 600.0;
    std::cout << "channels " << mod.get_num_channels() << ", patterns " << mod.get_num_patterns()
              << ", duration " << mod.get_duration_seconds() << " s\n";
    std::vector<int16_t> pcm;
    std::vector<int16_t> buf(2 * 4800);
    // The limit is tested between chunks and the excess is kept: 0.25 s asks for 24000 values, and
    // three chunks of 9600 give 0.3 s.
    while (pcm.size() < static_cast<size_t>(limit * rate * 2)) {
      size_t n = mod.read_interleaved_stereo(rate, 4800, buf.data());
      if (n == 0) break;
      // n counts stereo frames, and the last chunk may be short, so just 2 * n values are fresh.
      pcm.insert(pcm.end(), buf.begin(), buf.begin() + 2 * static_cast<long>(n));
    }
    media::WavWriter wav;
    std::string error;
    if (!wav.Open(argv[2], rate, error) || !wav.Write(pcm, error) || !wav.Close(error)) {
      std::cerr << "mod-render: " << error << "\n";
      return 1;
    }
    std::cout << "rendered " << pcm.size() / 2.0 / rate << " s\n";
  } catch (const std::exception& e) {
    std::cerr << "mod-render: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
