#pragma once
// The glyph art the fonts are drawn in: "glyph <character>" (or "glyph space"), then one line
// per pixel row, '#' for ink and '.' for none. Empty lines and lines starting with '#' between
// glyphs are comments.
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephor::tools {

using GlyphArt = std::vector<std::string>;  // the rows, top to bottom

// Every glyph of the file, each `width` x `height`; a fault is thrown naming file and line.
inline std::map<char, GlyphArt> ReadGlyphArt(const std::filesystem::path& path, int width, int height) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::map<char, GlyphArt> glyphs;
  std::string line;
  int line_no = 0;
  auto where = [&] { return path.string() + ":" + std::to_string(line_no) + ": "; };
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("glyph ", 0) != 0) throw std::runtime_error(where() + "expected \"glyph <character>\"");
    const std::string name = line.substr(6);
    if (name != "space" && name.size() != 1)
      throw std::runtime_error(where() + "glyph name must be one character or \"space\"");
    const char ch = name == "space" ? ' ' : name[0];
    if (glyphs.count(ch)) throw std::runtime_error(where() + "glyph defined twice");
    GlyphArt rows(static_cast<size_t>(height));
    for (std::string& row : rows) {
      if (!std::getline(in, row)) throw std::runtime_error(where() + "glyph is cut short");
      ++line_no;
      if (row.size() != static_cast<size_t>(width) || row.find_first_not_of("#.") != std::string::npos)
        throw std::runtime_error(where() + "rows are " + std::to_string(width) +
                                 " characters of '#' and '.'");
    }
    glyphs[ch] = std::move(rows);
  }
  return glyphs;
}

}  // namespace zephor::tools
