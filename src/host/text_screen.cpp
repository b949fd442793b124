/*
 * Turns the machine's colour text memory into a string a present-day terminal can print.
 * RenderTextScreen reads the cells above the BIOS cursor as character and attribute pairs, passes
 * the characters through one of the two code page converters and, in colour, puts an escape
 * sequence where the attribute changes. The converters keep no state and take any byte value. The
 * machine is only read, so the caller decides when the picture is final.
 */
#include "host/text_screen.h"

namespace host {

std::string Cp437ToUtf8(uint8_t c) {
  static const char16_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  char32_t u = c < 0x80 ? (c < 0x20 && c ? U'.' : (c == 0 ? U' ' : char32_t(c))) : char32_t(high[c - 0x80]);
  std::string out;
  // The table's highest value is 0x25A0, so three bytes are enough. For example 0x82 is U+00E9 and
  // gives C3 A9, and 0xC4 is U+2500 and gives E2 94 80.
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
  return out;
}

char Cp437ToAscii(uint8_t c) {
  // Each character above 127 as its nearest plain letter or sign: lines and corners of boxes
  // as -, | and +, shades and blocks as #.
  static const char high[] =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--11!<>###|++++++|+++++"
      "++++-++++++++-+++++++++++++#####asGpSsutFTOd8fen=+><()/~o..vn2# ";
  // 128 characters and the closing null: one too few or too many would shift the characters after
  // it.
  static_assert(sizeof high == 129);
  if (c >= 0x80) return high[c - 0x80];
  return c < 0x20 && c ? '.' : (c == 0 ? ' ' : char(c));
}

std::string RenderTextScreen(pc::Machine& machine, bool colour, int columns, bool utf8) {
  // The CGA's colour order (blue, green, red bits) against ANSI's (red, green, blue).
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const uint8_t* text = machine.memory().At(pc::Vga::kTextBase);
  // The cursor's row serves as a count: row 5 prints rows 0 to 4, and row 0 prints none.
  int rows = machine.bios().cursor_row(0);
  if (rows > pc::Vga::kTextRows) rows = pc::Vga::kTextRows;
  std::string out;
  if (colour) out += "\x1b[0m\x1b[2J\x1b[H";
  for (int r = 0; r < rows; ++r) {
    std::string line;
    // No attribute byte equals -1, so a row's first cell sets its colour again after the reset
    // that ended the row before.
    int last_attr = -1;
    const uint8_t* row = text + r * pc::Vga::kTextColumns * 2;  // character, attribute
    int used = columns > 0 && columns < pc::Vga::kTextColumns ? columns : pc::Vga::kTextColumns;
    // Trailing blanks go only without colour, since in colour they may show a background.
    if (!colour)
      while (used > 0 && (row[(used - 1) * 2] == ' ' || row[(used - 1) * 2] == 0)) --used;
    for (int c = 0; c < used; ++c) {
      uint8_t ch = row[c * 2], attr = row[c * 2 + 1];
      if (colour && attr != last_attr) {
        // Attribute 0x1E has foreground 6, bright, on background 1, and becomes 93;44. Bit 7 is
        // dropped.
        int fg = attr & 7, bg = (attr >> 4) & 7;
        line += "\x1b[" + std::to_string((attr & 8) ? 90 + ansi[fg] : 30 + ansi[fg]) + ";" +
                std::to_string(40 + ansi[bg]) + "m";
        last_attr = attr;
      }
      if (utf8) line += Cp437ToUtf8(ch);
      else line += Cp437ToAscii(ch);
    }
    if (colour) line += "\x1b[0m";
    out += line + "\n";
  }
  return out;
}

}  // namespace host
