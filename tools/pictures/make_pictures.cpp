// Renders the scene pictures.
//
//   make_pictures <output dir> [--preview <dir>]
//
// With --preview, PNGs of every picture (and of each stage of the title's fade-in) are written
// too, for looking at them without running the demo.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/pcx_writer.h"
#include "common/png_preview.h"
#include "pictures/scenes.h"

namespace {

namespace pics = zephor::tools::pictures;
using zephor::tools::IndexedImage;

struct Picture {
  const char* file;
  const char* preview;
  IndexedImage (*make)();
};

constexpr Picture kPictures[] = {
    {"CNDNRO.MMX", "title", pics::make_title},
    {"S-GL8A1.YNA", "dusk_lake", pics::make_dusk_lake},
    {"BLAKLY.GRI", "ringed_planet", pics::make_ringed_planet},
    {"PC-AUSD.GRI", "chrome_logo", pics::make_chrome_logo},
    {"GSBUS-R.PCI", "moon", pics::make_moon},
    {"PC-DSSD.OPS", "greetings_backdrop", pics::make_greetings_backdrop},
};

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 2 && !(argc == 4 && std::string_view(argv[2]) == "--preview")) {
      throw std::runtime_error("usage: make_pictures <output dir> [--preview <dir>]");
    }
    const std::filesystem::path out_dir = argv[1];
    const std::filesystem::path preview_dir = argc == 4 ? argv[3] : "";
    if (!preview_dir.empty()) std::filesystem::create_directories(preview_dir);

    for (const Picture& p : kPictures) {
      const IndexedImage image = p.make();
      zephor::tools::write_pcx(out_dir / p.file, image);
      if (preview_dir.empty()) continue;
      const std::string stem = p.preview;
      zephor::tools::write_png_preview(preview_dir / (stem + ".png"), image, 2);
      if (stem == "title") {
        // The title arrives in three fades; show what each one adds.
        const std::pair<const char*, int> stages[] = {{"_stage1", 7}, {"_stage2", 8}, {"_stage3", 16}};
        for (const auto& [suffix, last] : stages) {
          zephor::tools::write_png_preview(preview_dir / (stem + suffix + ".png"), image, 2,
                                           [limit = last](int c) { return c <= limit; });
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
