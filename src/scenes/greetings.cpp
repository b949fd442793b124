/*
 * Cuts a bitmap font out of a picture on the screen, then shows pages of centred text over a
 * second picture and ends with the edition's closing fade. LoadFont fills GlyphTable through
 * CutGlyphs, and DrawText reads it back in the same column-by-column order. The font has to be cut
 * before the second LoadPcx, which replaces the picture being sampled. ShowPage keeps the bare
 * picture in VirtualScreen while a page is up, so that buffer must stay untouched meanwhile.
 */
#include "scenes/greetings.h"

#include "base/edition.h"
#include "base/program_probe.h"
#include "base/system_helpers.h"
#include "video/pcx.h"
#include "video/screen.h"

uint8_t GlyphTable[LastGlyph - FirstGlyph + 1][GlyphSize * GlyphSize];

namespace {

// Cells of the font picture lie on a 13-pixel grid; the lines x or y = 13n separate them.
constexpr int kCellPitch = 13;

uint8_t UpCase(char c) {
  uint8_t u = uint8_t(c);
  return u >= 'a' && u <= 'z' ? uint8_t(u - ('a' - 'A')) : u;
}

bool HasGlyph(uint8_t code) { return code >= FirstGlyph && code <= LastGlyph; }

}  // namespace

void CutGlyphs(uint8_t row, uint8_t column, char first, char last) {
  int from = UpCase(first), to = UpCase(last);
  for (int ch = from; ch <= to; ++ch, ++column) {
    // A code without a glyph still uses up its cell, since the loop steps column along with ch.
    if (!HasGlyph(uint8_t(ch))) continue;
    uint8_t* glyph = GlyphTable[ch - FirstGlyph];
    // Row 1, column 2, where '0' is cut, covers x 27..38 and y 14..25; the remainders by 13, less
    // one, turn these into 0..11.
    for (int y = kCellPitch * row + 1; y <= kCellPitch * row + GlyphSize; ++y)
      for (int x = kCellPitch * column + 1; x <= kCellPitch * column + GlyphSize; ++x)
        glyph[(x % kCellPitch - 1) * GlyphSize + (y % kCellPitch - 1)] = GetPixel(int16_t(x), int16_t(y));
  }
}

void LoadFont() {
  LoadPcx("DRF-LTT.LUK");
  CutGlyphs(0, 0, 'a', 'x');
  CutGlyphs(1, 0, 'y', 'z');
  CutGlyphs(1, 2, '0', '9');
  CutGlyphs(1, 12, '!', '!');
  CutGlyphs(1, 13, '?', '?');
  CutGlyphs(1, 14, '/', '/');
  CutGlyphs(1, 15, ' ', ' ');
  CutGlyphs(2, 0, '-', '-');
  CutGlyphs(2, 1, ':', ':');
}

void DrawText(int16_t x, int16_t y, std::string_view text) {
  for (char c : text) {
    uint8_t code = UpCase(c);
    if (HasGlyph(code)) {
      const uint8_t* glyph = GlyphTable[code - FirstGlyph];
      for (int j = 1; j <= GlyphSize; ++j)
        for (int k = 1; k <= GlyphSize; ++k)
          if (glyph[(k - 1) * GlyphSize + (j - 1)] == TextColor)
            PutPixel(int16_t(x + k), int16_t(y + j), TextColor);
    }
    x = int16_t(x + GlyphSize);
  }
}

void ShowPage(const PageLines& lines) {
  CopyWords(Screen(), VirtualScreen, ScreenWords);
  for (int i = 0; i < PageLineCount; ++i) {
    std::string_view line = lines[size_t(i)].substr(0, PageLineLength);
    DrawText(int16_t((ScreenWidth - GlyphSize * int(line.size())) / 2), int16_t(i * 20 + 10), line);
  }
  DelayMs(6000);
  CopyWords(VirtualScreen, Screen(), ScreenWords);
}

void Greetings() {
  Place.Scene = SceneGreetings;
  Place.Phase = 1;
  Place.Page = 0;
  // A version-5 font picture stays black while it is sampled.
  LoadFont();
  LoadPcx("PC-DSSD.OPS");
  SetPalette(PicturePalette);
  // Comes after SetPalette, so that the picture's palette cannot overwrite the text colour.
  SetColor(TextColor, 63, 0, 63);
  for (const PageLines& page : GreetingsPages) {
    ++Place.Page;
    ShowPage(page);
  }
  Place.Phase = 2;
  ThisEdition->closing_fade();
}
