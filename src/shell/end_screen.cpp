// The sign-off screen, built once into the constant image the shutdown copies.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/shutdown.h"

namespace {

constexpr int kColumns = 80, kRows = 50;
constexpr uint8_t kFrame = 8;

// Code page 437 single-line box drawing.
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4, kTeeDown = 0xC2, kTeeUp = 0xC1;
constexpr int kSplit = 39;

struct Image {
  // Zeroed on purpose: Build writes only the low bytes of width and height, so bytes 1 and 3 must
  // already be 0.
  std::array<uint8_t, EndScreenHeaderSize + kColumns * kRows * 2> bytes{};

  void Put(int row, int col, uint8_t ch, uint8_t attr) {
    // Each cell takes two bytes after the header, character first: row 2, column 39 is cell 199,
    // at byte 6 + 398 = 404. Nothing checks the range, so callers keep row below 50 and col below
    // 80.
    size_t at = EndScreenHeaderSize + size_t(row * kColumns + col) * 2;
    bytes[at] = ch;
    bytes[at + 1] = attr;
  }
  // Text with attribute changes written as {N}: "{10}CREDITS".
  void Text(int row, int col, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') {
        size_t end = text.find('}', i);
        attr = uint8_t(std::stoi(std::string(text.substr(i + 1, end - i - 1))));
        // Leaves i on the closing brace, which the loop's own step then passes. A mark takes no
        // column, so col counts visible characters only; every opening brace needs a decimal
        // number and a closing one.
        i = end;
        continue;
      }
      Put(row, col++, uint8_t(text[i]), attr);
    }
  }
};

Image Build() {
  Image img;
  img.bytes[0] = kColumns;
  img.bytes[2] = kRows;
  // The cell data is 8000 bytes, 0x1F40, stored low byte first: 0x40, then 0x1F.
  img.bytes[4] = uint8_t((kColumns * kRows * 2) & 0xFF);
  img.bytes[5] = uint8_t((kColumns * kRows * 2) >> 8);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) img.Put(r, c, ' ', r < 25 ? 7 : 15);

  // Rows 0 to 17 are blanked and ruled first; the corners, tees and side lines below overwrite the
  // ends and the crossings, so they have to come after this loop.
  for (int r = 0; r <= 17; ++r) {
    for (int c = 0; c < kColumns; ++c) img.Put(r, c, ' ', kFrame);
    bool border = r == 0 || r == 2 || r == 17;
    if (border)
      for (int c = 1; c < kColumns - 1; ++c) img.Put(r, c, kHorizontal, kFrame);
  }
  img.Put(0, 0, kTopLeft, kFrame);
  img.Put(0, 79, kTopRight, kFrame);
  img.Put(1, 0, kVertical, kFrame);
  img.Put(1, 79, kVertical, kFrame);
  img.Put(2, 0, kTeeRight, kFrame);
  // The column split starts at this rule and ends at row 17, so only these two rows carry a tee at
  // column 39; the title row above stays undivided.
  img.Put(2, kSplit, kTeeDown, kFrame);
  img.Put(2, 79, kTeeLeft, kFrame);
  for (int r = 3; r <= 16; ++r) {
    img.Put(r, 0, kVertical, kFrame);
    img.Put(r, kSplit, kVertical, kFrame);
    img.Put(r, 79, kVertical, kFrame);
  }
  img.Put(17, 0, kBottomLeft, kFrame);
  img.Put(17, kSplit, kTeeUp, kFrame);
  img.Put(17, 79, kBottomRight, kFrame);

  // The space after \xFA also ends the hex escape: a hex digit directly behind it would be read as
  // part of the character code.
  img.Text(1, 2,
           "{15}Z E P H O R {8}\xFA {3}a {7}four-minute {3}trip by {9}the Tarnwick Collective "
           "{8}\xFA {12}party {4}2026",
           3);

  img.Text(3, 2, "CREDITS", 10);
  img.Text(4, 4, "{3}code & sound {8}......... {3}vexel", 3);
  img.Text(5, 4, "{3}graphics {8}............. {3}moirae", 3);
  img.Text(6, 4, "{3}music {8}................ {3}tallow", 3);
  img.Text(7, 4, "{3}font & pages {8}......... {3}quill", 3);
  img.Text(9, 2, "MADE WITH", 10);
  img.Text(10, 4, "{3}our own picture tools {8}& {3}a tracker", 3);
  img.Text(11, 4, "{3}written in one long winter", 3);
  img.Text(13, 2, "CONTACT", 10);
  img.Text(14, 4, "{3}write to {8}tarnwick {3}at the", 3);
  img.Text(15, 4, "{3}usual boards {8}(see the nfo)", 3);

  // Text neither wraps nor clips. A line from column 41 has 38 cells before the frame at column
  // 79, not counting the colour marks.
  img.Text(3, 41, "thanks for watching!", 11);
  img.Text(5, 41, "{3}You have just seen {11}ZEPHOR{3}, our entry", 3);
  img.Text(6, 41, "{3}for the {12}winter party{3}. Every picture,", 3);
  img.Text(7, 41, "{3}note and letter comes from tools we", 3);
  img.Text(8, 41, "{3}wrote ourselves: code, not brushes.", 3);
  img.Text(10, 41, "{3}The music plays on a {11}SoundBlaster{3} or", 3);
  img.Text(11, 41, "{3}a {11}Gravis UltraSound{3}. Run with {12}-card1", 3);
  img.Text(12, 41, "{3}to hear it, {12}-?{3} for the options.", 3);
  img.Text(14, 41, "{3}See you at the next party {8}-{3} and", 3);
  img.Text(15, 41, "{3}keep the {12}scene{3} alive! {8}// {3}tarnwick", 3);
  return img;
}

const Image& TheImage() {
  // Built on the first call and kept until the program ends, which keeps the pointer taken from it
  // below valid.
  static const Image image = Build();
  return image;
}

}  // namespace

const uint8_t* const EndScreenImage = TheImage().bytes.data();
