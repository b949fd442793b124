/*
 * Paints one moment's readings as a fixed 320 x 200 picture of boxes. DrawPanel is the way in: it
 * has each part draw its own box at set coordinates on a private canvas, with one of two sound
 * card boxes in the same place, and then copies the result into the caller's frame. The small
 * helpers return the next free x or y, and the parts chain these so that text flows after values
 * of varying length. Nothing is kept between calls and the readings are not changed, so the same
 * readings give the same picture.
 */
#include "host/xray/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/xray/canvas.h"

namespace host::xray {

namespace {

// The panel's colours: a dark slate ground, boxes a little lighter, one accent per part.
constexpr uint32_t kGround = 0x0B0D12, kBox = 0x151922, kTitleBar = 0x1F2532, kRule = 0x2C3444;
constexpr uint32_t kText = 0xD8DEE8, kDim = 0x7D8799, kFaint = 0x465062;
constexpr uint32_t kCyan = 0x5FD7FF, kYellow = 0xFFD75F, kGreen = 0x8FDB6A, kOrange = 0xFF9F4A;
constexpr uint32_t kRed = 0xFF5F6A, kViolet = 0xC89BFF, kMark = 0xFFFFFF;
constexpr uint32_t kCursorRow = 0x2A3550;

constexpr int kW = Canvas::kCharWidth, kH = Canvas::kLineHeight;

// Text beyond 95 characters is cut off by snprintf. The values pass as C variable arguments, so
// their types must match the format exactly: 64-bit counts are cast to the type %llu or %lld
// names, and a std::string cannot be passed.
std::string Format(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

uint32_t Rgb(const pc::Vga::Rgb6& c) {
  return uint32_t(pc::Vga::Expand6(c[0])) << 16 | uint32_t(pc::Vga::Expand6(c[1])) << 8 |
         pc::Vga::Expand6(c[2]);
}

// A box with a title bar: its title, a caption that tells a visitor in a few words what the
// box shows, and a note of the moment on the right. Returns the y of its first line of content.
int Box(Canvas& c, int x, int y, int w, int h, const std::string& title, const char* caption, uint32_t accent,
        const std::string& note = "") {
  c.Fill(x, y, w, h, kBox);
  c.Fill(x, y, w, 8, kTitleBar);
  c.Fill(x, y, 2, 8, accent);
  const int after = c.Text(x + 5, y + 2, title, accent);
  c.Text(after + 2 * kW, y + 2, caption, kDim);
  // Set from the right edge, so that the note ends 3 pixels inside the box whatever its length.
  if (!note.empty()) c.Text(x + w - 3 - Canvas::TextWidth(note), y + 2, note, kText);
  // The title bar's 8 pixels and 3 of space.
  return y + 11;
}

// Label in the dim colour, value in its own; returns the x after the value.
int Pair(Canvas& c, int x, int y, const std::string& label, const std::string& value,
         uint32_t colour = kText) {
  x = c.Text(x, y, label, kDim) + kW;
  return c.Text(x, y, value, colour);
}

// How far along: a bar of `share` (0..1) in one colour.
void Progress(Canvas& c, int x, int y, int w, int h, double share, uint32_t colour) {
  c.Fill(x, y, w, h, kRule);
  // The clamp keeps a share outside 0..1 from drawing beyond the track.
  c.Fill(x, y, int(std::lround(std::clamp(share, 0.0, 1.0) * w)), h, colour);
}

// A level: a bar of `share` (0..1) in a track; the colour runs green, yellow, red with it.
void Meter(Canvas& c, int x, int y, int w, int h, double share) {
  c.Fill(x, y, w, h, kRule);
  int filled = int(std::lround(std::clamp(share, 0.0, 1.0) * w));
  // The colour follows the place along the track, not the level, so a full bar shows all three. In
  // a track 70 wide, pixels 0 to 41 are green, 42 to 59 yellow and 60 to 69 red.
  for (int i = 0; i < filled; ++i) {
    double at = double(i) / w;
    c.Fill(x + i, y, 1, h, at < 0.6 ? kGreen : at < 0.85 ? kYellow : kRed);
  }
}

const char* ModelName(pc::SoundBlasterConfig::Model m) {
  using M = pc::SoundBlasterConfig::Model;
  switch (m) {
    case M::Sb1:
      return "SOUND BLASTER 1.0";
    case M::Sb2:
      return "SOUND BLASTER 2.0";
    case M::SbPro1:
      return "SOUND BLASTER PRO";
    case M::SbPro2:
      return "SOUND BLASTER PRO 2";
    case M::Sb16:
      return "SOUND BLASTER 16";
    case M::None:
      break;
  }
  return "NO SOUND BLASTER";
}

void DrawSong(Canvas& c, const Readings& r) {
  const SongProbe& s = r.program.song;
  std::string head = s.playing ? Format("ORDER %02d/%02d PATTERN %02d ROW %02d/%02d SPEED %d TEMPO %d",
                                        s.order, s.orders, s.pattern, s.row, s.rows, s.speed, s.tempo)
                               : std::string("NOT PLAYING");
  int y = Box(c, 0, 0, 320, 61, "SONG", "NOTES AS THEY PLAY", kCyan, head);
  // This return also guards the division by the number of channels below.
  if (!s.playing || s.channels == 0) {
    c.Text(
        8, y + 18,
        r.program_described ? "THE MUSIC IS OFF (-CARD1 SWITCHES IT ON)" : "THIS PROGRAM DESCRIBES NO SONG",
        kDim);
    return;
  }
  // More than four channels leave no room for the volume field and get narrower gaps. With eight,
  // a column is 304 / 8 = 38 pixels: eight characters of 4 and three gaps of 2 fill it exactly.
  const bool wide = s.channels <= 4;
  const int x0 = 14;
  const int column = (320 - x0 - 2) / s.channels;
  // Channel heads: number, volume, level meter; under them as many rows as the box holds,
  // a line each.
  for (int ch = 0; ch < s.channels; ++ch) {
    int x = x0 + ch * column;
    c.Text(x, y, Format("CH%d", ch + 1), kDim);
    if (s.volumes_known) c.Text(x + 4 * kW, y, Format("V%02d", s.volume[ch]), kFaint);
    // A level of 64 is full scale.
    Meter(c, x, y + kH, column - 6, 2, s.level[ch] / 64.0);
  }
  y += kH + 3;
  // The current row stays on the same line of the box, kRowsAround lines down, and the pattern
  // moves past it.
  for (int k = 0; k < SongProbe::kRows; ++k) {
    int yy = y + k * kH;
    bool cursor = k == SongProbe::kRowsAround;
    if (cursor) c.Fill(1, yy - 1, 318, kH, kCursorRow);
    // Tested after the cursor's bar is filled, so the bar stays even when its row has no text.
    if (!s.row_shown[k]) continue;
    int row = s.row - SongProbe::kRowsAround + k;
    c.Text(2, yy, Format("%02d", row), cursor ? kYellow : kFaint);
    if (cursor && s.row_is_next) c.Text(x0 - kW - 1, yy, ">", kYellow);
    for (int ch = 0; ch < s.channels; ++ch) {
      const SongProbe::Cell& cell = s.cells[k][ch];
      int x = x0 + ch * column;
      // An empty field shows as dots its width, as trackers print it.
      auto field = [&](const char* text, int chars, uint32_t colour, int gap) {
        // Just the one-character string "." counts as empty. Other text is drawn as it is, in the
        // field's own colour.
        bool empty = text[0] == '.' && !text[1];
        c.Text(x, yy, empty ? std::string(size_t(chars), '.') : std::string(text),
               empty ? (cursor ? kDim : kFaint) : colour);
        // Moves on by the field's width rather than the text's, so a short text does not pull the
        // later fields to the left.
        x += chars * kW + gap;
      };
      int gap = wide ? kW : 2;
      field(cell.note, 3, cursor ? kMark : kText, gap);
      field(cell.instrument, 2, kCyan, gap);
      if (wide) field(cell.volume, 2, kGreen, gap);
      field(cell.effect, 3, kOrange, gap);
    }
  }
}

void DrawPalette(Canvas& c, const Readings& r) {
  Box(c, 0, 62, 90, 106, "PALETTE", "VGA COLOURS", kViolet);
  for (int i = 0; i < 256; ++i) {
    // Entry 37 is column 5 of row 2, so its cell is at x 5 + 25 = 30, y 73 + 10 = 83.
    int x = kPaletteX + (i % 16) * kPalettePitch, y = kPaletteY + (i / 16) * kPalettePitch;
    c.Fill(x, y, kPaletteCell, kPaletteCell, Rgb(r.dac[size_t(i)]));
    // Written during the last frame: the gap below and to the right of the cell lights up.
    if (r.written[size_t(i)]) {
      // The pitch is one pixel more than the cell, so the marks lie in the gap and the next cells
      // do not paint over them. This line is the full pitch wide to take in the corner as well.
      c.Fill(x, y + kPaletteCell, kPalettePitch, 1, kMark);
      c.Fill(x + kPaletteCell, y, 1, kPaletteCell, kMark);
    }
  }
  int y = kPaletteY + 16 * kPalettePitch + 3;
  Pair(c, 4, y, "WRITES", Format("%llu", (unsigned long long)r.dac_writes_last_frame),
       r.dac_writes_last_frame ? kYellow : kText);
  // The bitset has one bit per entry, so an entry written several times in the frame counts once
  // here.
  c.Text(4, y + kH + 1, Format("%d ENTRIES", int(r.written.count())), kFaint);
}

void DrawSoundBlaster(Canvas& c, const Readings& r, int x, int y0, int w) {
  std::string version = Format("DSP %d.%02d", r.dsp_major, r.dsp_minor);
  int y = Box(c, x, y0, w, 52, ModelName(r.sb_model), "CARD, DMA AND INTERRUPTS", kGreen,
              r.sb_present ? version : "");
  // From here x is 4 pixels inside the box, which is why right edges below are x + w - 8: that
  // leaves 4 pixels on the other side too.
  x += 4;
  const pc::SoundBlaster::Probe& p = r.sb;
  if (!p.playing) {
    c.Text(x, y, "NOT PLAYING", kDim);
  } else {
    int xx = Pair(c, x, y, "RATE", Format("%.0f HZ", p.frame_rate));
    xx = c.Text(xx + 2 * kW, y, p.sixteen ? "16-BIT" : "8-BIT", kText);
    xx = c.Text(xx + 2 * kW, y, p.stereo ? "STEREO" : "MONO", kText);
    xx = c.Text(xx + 2 * kW, y, p.auto_init ? "AUTO-INIT" : "SINGLE-CYCLE", kDim);
    Pair(c, xx + 2 * kW, y, "DMA", Format("%d", p.dma_channel), kCyan);
  }
  // Five characters from the right: the label, a space and one digit.
  Pair(c, x + w - 8 - 5 * kW, y, "IRQ", r.sb_irq >= 0 ? Format("%d", r.sb_irq) : "-", kCyan);
  y += kH + 2;
  // The buffer as a bar: one section per block, the one the 8237 is in lit, its position marked.
  const int bar_w = w - 8, bar_h = 7;
  c.Fill(x, y, bar_w, bar_h, kRule);
  if (r.dma_known && r.buffer_bytes) {
    // An unknown block length (0) or one longer than the buffer makes the whole buffer one block.
    // Since buffer_bytes is not 0 here, neither is the divisor below.
    uint32_t block = p.block_bytes ? std::min(p.block_bytes, r.buffer_bytes) : r.buffer_bytes;
    // Rounded up, so a short last block gets a section: 10000 bytes in blocks of 4096 make three.
    int blocks = int((r.buffer_bytes + block - 1) / block);
    int playing = r.DmaBlock();
    for (int b = 0; b < blocks; ++b) {
      // Both edges come from byte offsets by the same formula, so neighbouring sections meet
      // without gap or overlap. With a bar 220 wide, 10000 bytes and blocks of 4096, the edges are
      // at 0, 90, 180 and 220. The 64-bit product keeps large buffers from overflowing.
      int bx = x + int(int64_t(b) * block * bar_w / r.buffer_bytes);
      int bw =
          x + int(std::min<int64_t>(int64_t(b + 1) * block, r.buffer_bytes) * bar_w / r.buffer_bytes) - bx;
      c.Fill(bx + 1, y + 1, bw - 2, bar_h - 2, b == playing ? 0x3E7A4A : 0x262E3C);
    }
    int mx = x + int(int64_t(r.dma_position) * bar_w / r.buffer_bytes);
    c.Fill(mx, y - 1, 1, bar_h + 2, kMark);
    y += bar_h + 2;
    int xx = Pair(c, x, y, "BUFFER", Format("%u B", r.buffer_bytes));
    xx = Pair(c, xx + 2 * kW, y, "HALF", Format("%d/%d", playing + 1, blocks), kGreen);
    Pair(c, xx + 2 * kW, y, "8237 AT", Format("%u", r.dma_position));
  } else {
    // The same step as in the other branch, so the lines below keep their places when a transfer
    // starts or stops.
    y += bar_h + 2;
    c.Text(x, y, "NO DMA TRANSFER", kFaint);
  }
  y += kH + 2;
  int xx = c.Text(x, y, "DSP", kDim) + kW;
  if (r.dsp_commands_last_frame.empty()) {
    c.Text(xx, y, "-", kFaint);
  } else {
    for (uint8_t cmd : r.dsp_commands_last_frame) xx = c.Text(xx, y, Format("%02X", cmd), kOrange) + kW;
    // The list holds just the latest commands, and the rest are given as a number: 20 commands
    // with 12 kept end in +8.
    if (r.dsp_command_count_last_frame > r.dsp_commands_last_frame.size())
      c.Text(xx, y,
             Format("+%llu",
                    (unsigned long long)(r.dsp_command_count_last_frame - r.dsp_commands_last_frame.size())),
             kDim);
  }
  y += kH + 2;
  xx = Pair(c, x, y, "IRQS", Format("%llu", (unsigned long long)r.sb_interrupts));
  Pair(c, xx + 2 * kW, y, "PER S", Format("%llu", (unsigned long long)r.sb_interrupts_last_second), kYellow);
}

void DrawUltraSound(Canvas& c, const Readings& r, int x, int y0, int w) {
  int y = Box(c, x, y0, w, 52, "GRAVIS ULTRASOUND", "CARD, VOICES AND ENGINE", kGreen,
              r.gus_present ? "GF1" : "NOT PRESENT");
  x += 4;
  const SongProbe& s = r.program.song;
  // A base of 220 hex prints as 220-22F and 320-327.
  int xx = Pair(
      c, x, y, "PORTS",
      Format("%03X-%03X  %03X-%03X", r.gus.base, r.gus.base + 0xF, r.gus.base + 0x100, r.gus.base + 0x107),
      kCyan);
  xx = Pair(c, xx + 2 * kW, y, "IRQ", Format("%d", r.gus.irq), kCyan);
  Pair(c, xx + 2 * kW, y, "DMA", Format("%d", r.gus.dma), kCyan);
  y += kH + 3;
  xx = Pair(c, x, y, "VOICES", s.voices >= 0 ? Format("%d", s.voices) : "-", kText);
  if (s.voices > 0) Pair(c, xx + 2 * kW, y, "SOUNDING", Format("%d", s.sounding), kYellow);
  y += kH + 3;
  // A negative volume means it is not known: the label shows a dash, and the bar gets 0 and stays
  // empty.
  int volume = std::max(s.music_volume, 0);
  xx = Pair(c, x, y, "ENGINE VOLUME", s.music_volume >= 0 ? Format("%d/64", volume) : "-", kYellow);
  // The width is what the label and value leave over, so the bar ends 4 pixels inside the box
  // however long they are.
  Progress(c, xx + 2 * kW, y, w - (xx + 2 * kW - x) - 8, 5, volume / 64.0, kYellow);
  y += kH + 3;
  Pair(c, x, y, "MUSIC", s.playing ? "PLAYING" : "STOPPED", s.playing ? kGreen : kDim);
}

void DrawMachine(Canvas& c, const Readings& r, int x, int y0, int w) {
  int y = Box(c, x, y0, w, 52, "MACHINE", "CLOCK, INTERRUPTS AND PORTS", kYellow);
  x += 4;
  int xx = Pair(c, x, y, "TIME", Format("%.2f S", double(r.time) / pc::kSecond));
  xx = Pair(c, xx + 2 * kW, y, "FRAME", Format("%lld", (long long)r.frame));
  Pair(c, xx + 2 * kW, y, "TIMER", Format("%.1f HZ", r.timer_hz), kYellow);
  y += kH + 2;
  xx = c.Text(x, y, "IRQ/S", kDim) + kW;
  for (int line = 0; line < 16; ++line) {
    bool open = line < 8 ? !(r.master_mask & (1 << line)) : !(r.slave_mask & (1 << (line - 8)));
    // A closed line is still listed if it had requests in the last second, and an open one is
    // listed even at 0.
    if (!r.irqs_last_second[size_t(line)] && !open) continue;
    xx = c.Text(xx, y, Format("%d:", line), kFaint);
    xx = c.Text(xx, y, Format("%llu", (unsigned long long)r.irqs_last_second[size_t(line)]),
                r.irqs_last_second[size_t(line)] ? kText : kFaint) +
         kW;
  }
  y += kH + 2;
  xx = Pair(c, x, y, "PIC MASKS", Format("%02X %02X", r.master_mask, r.slave_mask), kCyan);
  xx = c.Text(xx + 3 * kW, y, "RETRACE WAIT", kDim) + kW;
  // Padded to two digits, so the bar after it does not jump between 9% and 10%.
  xx = c.Text(xx, y, Format("%2.0f%%", r.retrace_wait_share * 100), kYellow) + kW;
  Progress(c, xx, y, x + w - 8 - xx, 5, r.retrace_wait_share, kYellow);
  y += kH + 2;
  c.Text(x, y, "PORT ACCESSES LAST FRAME", kDim);
  y += kH + 1;
  xx = x;
  for (int g = 0; g < kPortGroups; ++g) {
    if (g == kUltraSound && !r.gus_present) continue;
    xx = c.Text(xx, y, kPortGroupNames[g], kFaint) + 2;
    xx = c.Text(xx, y, Format("%llu", (unsigned long long)r.ports_last_frame[size_t(g)]),
                r.ports_last_frame[size_t(g)] ? kText : kFaint) +
         2 * kW;
  }
}

void DrawProgram(Canvas& c, const Readings& r) {
  const ScenePlace& p = r.program.place;
  int y = Box(c, 0, 170, 320, 30, "PROGRAM", "WHICH SCENE RUNS AND HOW FAR", kOrange);
  if (!r.program_described) {
    c.Text(4, y, "THIS PROGRAM DESCRIBES NOTHING", kDim);
    return;
  }
  static const char* const kScenes[] = {"START-UP",    "PICTURE SHOW", "STARFIELD",
                                        "RING TUNNEL", "GREETINGS",    "END"};
  static const char* const kShowSteps[] = {"", "TITLE APPEARS", "TITLE FADES", "THE LAKE"};
  // Keeps the index inside kScenes: a scene number above the last one shows as END.
  int scene = std::min<int>(p.Scene, SceneEnd);
  int x = c.Text(4, y, kScenes[scene], kMark) + 3 * kW;
  std::string phase;
  switch (scene) {
    case ScenePictureShow:
      // The test keeps the index inside kShowSteps. Phase 0 gives an empty text, which is then not
      // drawn.
      phase = p.Phase <= 3 ? kShowSteps[p.Phase] : "";
      break;
    case SceneStarfield:
      // Phases count from 1, so 1 is A and 3 is C.
      phase = p.Phase >= 1 ? Format("PHASE %c", 'A' + p.Phase - 1) : "";
      break;
    case SceneTunnel:
      phase = Format("PHASE %d/6", p.Phase);
      break;
    case SceneGreetings:
      phase = p.Phase == 2 ? "CLOSING FADE" : Format("PAGE %d/24", p.Page);
      break;
    default:
      break;
  }
  if (!phase.empty()) x = c.Text(x, y, phase, kYellow) + 3 * kW;
  bool counted =
      scene == SceneStarfield || scene == SceneTunnel || (scene == ScenePictureShow && p.Phase != 3);
  // The frame count is a divisor below, so a phase without one gets neither numbers nor bar.
  if (counted && p.PhaseFrames > 0) {
    // Frame counts from 0 and is shown from 1: frame 49 of 50 reads 50/50 and fills the bar.
    x = Pair(c, x, y, scene == ScenePictureShow ? "STEP" : "FRAME",
             Format("%d/%d", p.Frame + 1, p.PhaseFrames));
    Progress(c, x + 2 * kW, y, 316 - (x + 2 * kW), 5, double(p.Frame + 1) / p.PhaseFrames, kOrange);
  }
  y += kH + 3;
  // The tunnel draws no picture; the others show the file they loaded last.
  if (scene != SceneTunnel && scene != SceneStartUp && p.Picture[0])
    Pair(c, 4, y, "PICTURE", p.Picture, kCyan);
}

}  // namespace

void DrawPanel(const Readings& r, uint32_t* rgb, int stride) {
  // The canvas is the panel's columns of a wider frame: draw into a copy, then place it.
  std::vector<uint32_t> pixels(size_t(kPanelWidth) * kPanelHeight, kGround);
  // The canvas holds a bare pointer into the vector, which must not be resized while the parts
  // draw.
  Canvas c(pixels.data(), kPanelWidth, kPanelHeight);
  DrawSong(c, r);
  DrawPalette(c, r);
  // The choice follows the card the program reports, not the hardware fitted, so either box may
  // have to say its card is absent.
  if (r.program.card == SoundCard::UltraSound) DrawUltraSound(c, r, 92, 62, 228);
  else DrawSoundBlaster(c, r, 92, 62, 228);
  DrawMachine(c, r, 92, 116, 228);
  DrawProgram(c, r);
  // The stride counts pixels, not bytes: at 640, row 2 starts at pixel 1280. Just the first
  // kPanelWidth pixels of a row are written, so a picture beside the panel is left as it was.
  for (int y = 0; y < kPanelHeight; ++y)
    std::copy(pixels.begin() + y * kPanelWidth, pixels.begin() + (y + 1) * kPanelWidth,
              rgb + size_t(y) * stride);
}

}  // namespace host::xray
