// gen-song OUTDIR: compiles assets/song/zephor.song into the module for the
// Sound Blaster build (4 channels) and the one for the GUS build (8 channels).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "score.h"
#include "synth.h"

namespace {

// Relative to the working directory, so the tool has to be started from the source root. It also
// prefixes the message of a score error.
constexpr const char* kScorePath = "assets/song/zephor.song";

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
  // one test covers both.
  return static_cast<bool>(out);
}

}  // namespace

// Parses the score and synthesizes its samples once, then arranges and writes them for 4 and for 8
// channels. A score error in the second pass leaves the first file on disk.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gen-song OUTDIR\n";
    return 2;
  }
  std::ifstream in(kScorePath);
  if (!in) {
    std::cerr << "gen-song: cannot read " << kScorePath << " (run from the source root)\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    song::Score score = song::parseScore(text.str());
    std::map<int, song::SampleData> samples;
    // Keyed by slot because writeModule looks samples up that way; the parser has already refused
    // duplicate slots.
    for (const auto& def : score.samples) samples[def.slot] = song::synthesize(def.synth);
    const std::string dir = argv[1];
    const struct {
      int channels;
      const char* name;
    } outputs[] = {{4, "DFDTA.DTF"}, {8, "AGSDTT.GSS"}};
    for (const auto& o : outputs) {
      auto bytes = song::writeModule(score, song::arrange(score, o.channels), samples);
      if (!writeFile(dir + "/" + o.name, bytes)) {
        std::cerr << "gen-song: cannot write " << dir << "/" << o.name << "\n";
        return 1;
      }
    }
  } catch (const song::ScoreError& e) {
    std::cerr << kScorePath << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
