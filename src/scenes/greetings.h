#pragma once
// Scene 4: pages of greetings in a 12 x 12 bitmap font over a picture, then the fade-out.
#include <array>
#include <cstdint>
#include <string_view>

constexpr int GlyphSize = 12;
constexpr uint8_t FirstGlyph = 32, LastGlyph = 90;  // space .. "Z"
constexpr uint8_t TextColor = 57;
constexpr int PageLineCount = 9;
constexpr size_t PageLineLength = 19;
constexpr int GreetingsPageCount = 24;

// One glyph per code 32..90; pixel (column k, row j), both 1..12, is byte (k-1)*12 + (j-1).
// Glyphs never cut stay 0 and draw nothing.
extern uint8_t GlyphTable[LastGlyph - FirstGlyph + 1][GlyphSize * GlyphSize];

using PageLines = std::array<std::string_view, PageLineCount>;
// The text of the show's pages; an empty line carries no text.
extern const PageLines GreetingsPages[GreetingsPageCount];

// Copies the cells of first..last (upper-cased) from cell-row `row` of the font picture on the
// screen, starting at cell-column `column`, into GlyphTable.
void CutGlyphs(uint8_t row, uint8_t column, char first, char last);
void LoadFont();
// Draws the font's colour-57 pixels only; a character without a glyph still takes its 12
// pixels.
void DrawText(int16_t x, int16_t y, std::string_view text);
// Each line cut to 19 characters and centred; shown for six seconds over the saved screen.
void ShowPage(const PageLines& lines);
void Greetings();
