// Builds the greetings font picture from the glyph art in assets/font/glyphs.txt.
//
//   make_font <output dir> [--glyphs <file>] [--preview <dir>]
//
// The greetings scroller copies each letter out of a 13-pixel grid of cells; the grid lines and
// every pixel around the ink stay colour 0 so that nothing but the letters is ever copied.

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/glyph_art.h"
#include "common/indexed_image.h"
#include "common/pcx_reader.h"
#include "common/pcx_writer.h"
#include "common/png_preview.h"

namespace {

using zephor::tools::IndexedImage;

constexpr int kGlyph = 12;
constexpr int kPitch = 13;
constexpr std::uint8_t kInk = 57;

// Which character sits in each cell, row by row from the top-left cell.
constexpr std::array<std::string_view, 3> kLayout = {
    "ABCDEFGHIJKLMNOPQRSTUVWX",
    "YZ0123456789!?/ ",
    "-:",
};

using Glyph = zephor::tools::GlyphArt;

IndexedImage build_sheet(const std::map<char, Glyph>& glyphs) {
  IndexedImage image;
  // Only the ink colour matters to the demo; the rest is black so a viewer shows the sheet plainly.
  image.palette[kInk] = {63, 0, 63};
  std::size_t placed = 0;
  for (std::size_t r = 0; r < kLayout.size(); ++r) {
    for (std::size_t c = 0; c < kLayout[r].size(); ++c) {
      const char ch = kLayout[r][c];
      const auto it = glyphs.find(ch);
      if (it == glyphs.end()) throw std::runtime_error(std::string("no glyph for '") + ch + "'");
      ++placed;
      for (int y = 0; y < kGlyph; ++y) {
        for (int x = 0; x < kGlyph; ++x) {
          if (it->second[y][x] == '#') {
            image.at(kPitch * static_cast<int>(c) + 1 + x, kPitch * static_cast<int>(r) + 1 + y) = kInk;
          }
        }
      }
    }
  }
  if (placed != glyphs.size())
    throw std::runtime_error("glyphs.txt defines characters the sheet has no cell for");
  return image;
}

// Sets text the way the greetings do: cells copied side by side, 12 pixels apart.
void draw_text(IndexedImage& out, const IndexedImage& sheet, std::string_view text, int x0, int y0) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::size_t r = 0; r < kLayout.size(); ++r) {
      const std::size_t c = kLayout[r].find(text[i]);
      if (c == std::string_view::npos) continue;
      for (int y = 0; y < kGlyph; ++y) {
        for (int x = 0; x < kGlyph; ++x) {
          const int dx = x0 + static_cast<int>(i) * kGlyph + x;
          const std::uint8_t v =
              sheet.at(kPitch * static_cast<int>(c) + 1 + x, kPitch * static_cast<int>(r) + 1 + y);
          if (v == kInk && dx < IndexedImage::kWidth && y0 + y < IndexedImage::kHeight)
            out.at(dx, y0 + y) = v;
        }
      }
      break;
    }
  }
}

void write_previews(const std::filesystem::path& dir, const std::filesystem::path& data_dir,
                    const IndexedImage& sheet) {
  std::filesystem::create_directories(dir);
  IndexedImage grid = sheet;
  grid.palette[1] = {12, 12, 16};
  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      if ((x % kPitch == 0 || y % kPitch == 0) && y <= 3 * kPitch) grid.at(x, y) = 1;
    }
  }
  zephor::tools::write_png_preview(dir / "font_sheet.png", grid, 3);

  IndexedImage sample;
  sample.palette = sheet.palette;
  const std::array<std::string_view, 9> lines = {
      "GREETINGS TO",        "0123456789 !?/-:",    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "THE QUICK BROWN FOX", "JUMPS OVER THE LAZY", "DOG - WHY NOT?",
      "ZEPHOR / TARNWICK",   "BY THE TARNWICK",     "COLLECTIVE!"};
  for (std::size_t i = 0; i < lines.size(); ++i)
    draw_text(sample, sheet, lines[i], 4, 11 + 19 * static_cast<int>(i));
  zephor::tools::write_png_preview(dir / "font_sample.png", sample, 3);

  // If the greetings backdrop has been made already, check the text reads on it.
  const auto backdrop = zephor::tools::decode_pcx(zephor::tools::read_binary_file(data_dir / "PC-DSSD.OPS"));
  if (backdrop) {
    IndexedImage over = backdrop->image;
    over.palette[kInk] = sheet.palette[kInk];
    for (std::size_t i = 0; i < lines.size(); ++i)
      draw_text(over, sheet, lines[i], 4, 11 + 19 * static_cast<int>(i));
    zephor::tools::write_png_preview(dir / "font_on_greetings.png", over, 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2)
      throw std::runtime_error("usage: make_font <output dir> [--glyphs <file>] [--preview <dir>]");
    const std::filesystem::path out_dir = argv[1];
    std::filesystem::path glyph_file = "assets/font/glyphs.txt";
    std::filesystem::path preview_dir;
    for (int i = 2; i < argc; i += 2) {
      const std::string_view opt = argv[i];
      if (i + 1 >= argc) throw std::runtime_error("missing value for " + std::string(opt));
      if (opt == "--glyphs") {
        glyph_file = argv[i + 1];
      } else if (opt == "--preview") {
        preview_dir = argv[i + 1];
      } else {
        throw std::runtime_error("unknown option " + std::string(opt));
      }
    }
    const IndexedImage sheet = build_sheet(zephor::tools::ReadGlyphArt(glyph_file, kGlyph, kGlyph));
    zephor::tools::write_pcx(out_dir / "DRF-LTT.LUK", sheet);
    if (!preview_dir.empty()) write_previews(preview_dir, out_dir, sheet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_font: %s\n", e.what());
    return 1;
  }
  return 0;
}
