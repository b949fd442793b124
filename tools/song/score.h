// Text score -> tracker module compiler.
//
// The score is a plain text file (see assets/song/zephor.song for the full
// grammar in use).  Everything lives in this header so the tests can compile
// small inline scores without linking the generator.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace song {

constexpr int kRows = 64;
constexpr int kSlots = 31;
constexpr int kNoteCount = 36;  // C-1 .. B-3, the range the player handles
constexpr size_t kMaxSampleBytes = 65534;
constexpr size_t kMaxTotalSampleBytes = 200 * 1024;

// ProTracker periods without finetune.
inline constexpr std::array<uint16_t, kNoteCount> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Cell {
  int note = -1;   // index into kPeriods, -1 = none
  int sample = 0;  // 0 = none
  int fx = 0;
  int param = 0;
  bool empty() const { return note < 0 && sample == 0 && !hasFx(); }
  bool hasFx() const { return fx != 0 || param != 0; }
  bool operator==(const Cell&) const = default;
};

using Track = std::array<Cell, kRows>;

struct SampleDef {
  int slot = 0;
  std::string synth;
  int volume = 64;
};

struct TrackRef {
  std::string name;  // empty = silent channel
  int delay = 0;     // rows later (negative: rows earlier, the track's start cut off)
  int volPercent = -1;
  int transpose = 0;
  // "a~b": a plays the first two bars, b the last two, so that two channels can trade a
  // lead and its chords halfway through the pattern instead of doubling each other.
  std::vector<TrackRef> secondHalf;
  bool modified() const { return delay != 0 || volPercent >= 0 || transpose != 0 || !secondHalf.empty(); }
};

struct PatternDef {
  std::string name;
  std::array<TrackRef, 8> channels;
  // What the 8-channel file plays instead in one of the first four channels ("a/b" in the
  // score): the two programs tick at different rates, so a hit on a picture flash sits on
  // different rows in each file.
  std::map<int, TrackRef> wide;
  // The groove each file plays the pattern at ("speeds" in the score): row speeds in ticks,
  // empty = whatever speed is in force.
  std::string groove4, groove8;
  int rows = 64;  // fewer: a pattern break ends it after that many rows ("length")
  int line = 0;
};

struct Score {
  std::string title = "untitled";
  std::map<int, int> mix = {{4, 100}, {8, 100}};  // channel count -> volume percent
  std::vector<SampleDef> samples;
  std::map<std::string, int> chordSlots;  // chord suffix ("" = major) -> sample slot
  std::map<std::string, Track> tracks;
  std::map<std::string, std::vector<int>> grooves;  // name -> ticks of each row, repeating
  std::vector<PatternDef> patterns;
  std::vector<std::string> order;
  // Channel pannings of one file ("pan"): channel count -> channel (from 0) -> 8xx parameter.
  std::map<int, std::map<int, int>> pans;

  const SampleDef* sample(int slot) const {
    for (const auto& s : samples)
      if (s.slot == slot) return &s;
    return nullptr;
  }
};

struct ScoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SampleData {
  std::vector<int8_t> data;
  size_t loopStart = 0;  // bytes
  size_t loopLen = 0;    // bytes, 0 = one-shot
};

namespace detail {

[[noreturn]] inline void fail(int line, const std::string& msg) {
  throw ScoreError("line " + std::to_string(line) + ": " + msg);
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline int parseHex(const std::string& s, int line, const char* what) {
  if (s.empty()) fail(line, std::string("empty ") + what);
  int v = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) fail(line, std::string("bad ") + what + " '" + s + "'");
    v = v * 16 + d;
  }
  return v;
}

inline int parseInt(const std::string& s, int line, const char* what) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    fail(line, std::string("bad ") + what + " '" + s + "'");
  return std::stoi(s);
}

// Semitone of a pitch-class name at the front of s ("C", "C#", "A"), -1 if none.
inline int pitchClass(const std::string& s, size_t& used) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return -1;
  int pc = base[s[0] - 'A'];
  used = 1;
  if (s.size() > 1 && s[1] == '#') {
    pc = (pc + 1) % 12;
    used = 2;
  }
  return pc;
}

// "C-2", "F#3"; "---" gives -1.
inline int parseNote(const std::string& s, int line) {
  if (s == "---") return -1;
  if (s.size() != 3) fail(line, "bad note '" + s + "'");
  size_t used = 0;
  int pc = pitchClass(s, used);
  if (pc < 0 || (used == 1 && s[1] != '-') || s[2] < '1' || s[2] > '3')
    fail(line, "bad note '" + s + "' (C-1 .. B-3)");
  return (s[2] - '1') * 12 + pc;
}

// Effect column: "A0F"; "..." or "000" is none.
inline void parseFx(const std::string& s, Cell& c, int line) {
  if (s.empty() || s == "..." || s == "000") return;
  if (s.size() != 3) fail(line, "bad effect '" + s + "'");
  c.fx = parseHex(s.substr(0, 1), line, "effect");
  c.param = parseHex(s.substr(1), line, "effect");
}

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

struct Parser {
  Score score;
  Track* track = nullptr;
  int cursor = 0;
  int line = 0;

  void put(int row, const Cell& c) {
    if (row < 0 || row >= kRows) fail(line, "row " + std::to_string(row) + " outside the pattern");
    (*track)[row] = c;
  }

  // Chord tokens are voiced with the root between F-1 and E-2 so chord
  // changes never jump more than half an octave.
  Cell chordCell(const std::string& body) {
    size_t used = 0;
    int pc = pitchClass(body, used);
    if (pc < 0) fail(line, "bad chord '" + body + "'");
    std::string suffix = body.substr(used);
    auto it = score.chordSlots.find(suffix);
    if (it == score.chordSlots.end()) fail(line, "no sample declared for chord '" + body + "'");
    Cell c;
    c.note = pc >= 5 ? pc : pc + 12;
    c.sample = it->second;
    return c;
  }

  // One seq token: HEAD[*LEN][/STEP][:EFF[:CONT]]
  //   HEAD = note | '.' | [Chord] | {note,note,...}
  // EFF goes on each struck row, CONT on the rows in between.  A '.' with
  // only EFF carries it on every row, which is what a held note wants.
  void seqToken(const std::string& tok, int sample) {
    auto parts = split(tok, ':');
    if (parts.size() > 3) fail(line, "too many ':' in '" + tok + "'");
    std::string main = parts[0];
    Cell eff, cont;
    if (parts.size() > 1) parseFx(parts[1], eff, line);
    if (parts.size() > 2) parseFx(parts[2], cont, line);
    int step = 0;
    if (auto slash = main.find('/'); slash != std::string::npos) {
      step = parseInt(main.substr(slash + 1), line, "step");
      main = main.substr(0, slash);
    }
    int len = 1;
    if (auto star = main.rfind('*'); star != std::string::npos) {
      len = parseInt(main.substr(star + 1), line, "length");
      main = main.substr(0, star);
    }
    if (len < 1) fail(line, "zero length in '" + tok + "'");
    if (cursor + len > kRows) fail(line, "'" + tok + "' runs past row 63");

    std::vector<Cell> strikes;  // notes struck in turn, every `step` rows
    if (main == ".") {
      if (parts.size() == 2) cont = eff;
    } else if (main.size() > 2 && main.front() == '[' && main.back() == ']') {
      strikes.push_back(chordCell(main.substr(1, main.size() - 2)));
    } else if (main.size() > 2 && main.front() == '{' && main.back() == '}') {
      for (const auto& n : split(main.substr(1, main.size() - 2), ',')) {
        Cell c;
        c.note = parseNote(n, line);
        c.sample = sample;
        strikes.push_back(c);
      }
      if (step == 0) step = 1;
    } else {
      Cell c;
      c.note = parseNote(main, line);
      c.sample = sample;
      strikes.push_back(c);
    }
    if (step == 0) step = len;
    for (int i = 0; i < len; ++i) {
      Cell c;
      bool struck = i % step == 0 && !strikes.empty();
      if (struck) c = strikes[(i / step) % strikes.size()];
      const Cell& fx = (struck || (i == 0 && strikes.empty())) ? eff : cont;
      c.fx = fx.fx;
      c.param = fx.param;
      put(cursor + i, c);
    }
    cursor += len;
  }

  // steps SAMPLE NOTE PATTERN: x = strike at the sample's volume, 1..9 =
  // strike at volume 7*digit, '.' = nothing.  Shorter patterns repeat.
  // Rows already written stay, so hats can be laid under kicks and snares.
  void steps(std::istringstream& in) {
    std::string s, n, rest, pat;
    in >> s >> n;
    int sample = parseHex(s, line, "sample");
    int note = parseNote(n, line);
    while (in >> rest)
      for (char ch : rest)
        if (ch != '|') pat += ch;
    if (pat.empty() || pat.size() > kRows) fail(line, "step pattern needs 1..64 steps");
    for (int r = 0; r < kRows; ++r) {
      char ch = pat[r % pat.size()];
      if (ch == '.') continue;
      if (ch != 'x' && (ch < '1' || ch > '9')) fail(line, std::string("bad step '") + ch + "'");
      if (!(*track)[r].empty()) continue;
      Cell c;
      c.note = note;
      c.sample = sample;
      if (ch != 'x') {
        c.fx = 0xC;
        c.param = 7 * (ch - '0');
      }
      (*track)[r] = c;
    }
  }

  // stabs SAMPLE ROWS CHORD...: a chord struck on the given rows (0..15, "2,6,14") of each
  // bar of 16 rows, one chord a bar: its root in octave 2 with an arpeggio of its third and
  // fifth, as a four-channel tune plays a chord in one channel. Overwrites those rows.
  void stabs(std::istringstream& in) {
    std::string s, rows, chord;
    in >> s >> rows;
    int sample = parseHex(s, line, "sample");
    std::vector<int> at;
    for (const auto& r : split(rows, ',')) {
      at.push_back(parseInt(r, line, "row"));
      if (at.back() > 15) fail(line, "stab rows lie within a bar, 0..15");
    }
    int bar = 0;
    while (in >> chord) {
      if (bar == kRows / 16) fail(line, "more chords than bars");
      size_t used = 0;
      int pc = pitchClass(chord, used);
      const std::string quality = pc < 0 ? "" : chord.substr(used);
      const int third = quality == "m" || quality == "m7" ? 3 : quality.empty() || quality == "maj7" ? 4 : -1;
      if (pc < 0 || third < 0) fail(line, "bad chord '" + chord + "'");
      for (int r : at) {
        Cell c;
        c.note = 12 + pc;
        c.sample = sample;
        c.param = third << 4 | 7;
        put(bar * 16 + r, c);
      }
      ++bar;
    }
  }

  TrackRef trackRef(const std::string& tok) {
    TrackRef ref;
    if (tok == "-") return ref;
    if (auto tilde = tok.find('~'); tilde != std::string::npos) {
      ref = trackRef(tok.substr(0, tilde));
      TrackRef second = trackRef(tok.substr(tilde + 1));
      if (ref.name.empty() || second.name.empty() || !second.secondHalf.empty())
        fail(line, "'" + tok + "': two tracks around one '~'");
      ref.secondHalf.push_back(second);
      return ref;
    }
    size_t i = tok.find_first_of(">*+-<");
    ref.name = tok.substr(0, i);
    while (i != std::string::npos && i < tok.size()) {
      char op = tok[i];
      size_t j = tok.find_first_of(">*+-<", i + 1);
      int v = parseInt(tok.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1), line,
                       "track modifier");
      if (op == '>') ref.delay = v;
      if (op == '<') ref.delay = -v;
      if (op == '*') ref.volPercent = v;
      if (op == '+') ref.transpose = v;
      if (op == '-') ref.transpose = -v;
      i = j;
    }
    return ref;
  }

  void parseLine(const std::string& raw) {
    // '#' opens a comment only at the start of a word: sharps live inside notes.
    std::string text = raw;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
        text.resize(i);
        break;
      }
    std::istringstream in(text);
    std::string word;
    if (!(in >> word)) return;

    if (track) {
      if (word == "end") {
        track = nullptr;
      } else if (word == "at") {
        in >> word;
        cursor = parseInt(word, line, "row");
      } else if (word == "seq") {
        in >> word;
        int sample = parseHex(word, line, "sample");
        while (in >> word) seqToken(word, sample);
      } else if (word == "steps") {
        steps(in);
      } else if (word == "stabs") {
        stabs(in);
      } else if (word == "clear") {
        std::string a, b;
        in >> a >> b;
        int from = parseInt(a, line, "row"), to = parseInt(b, line, "row");
        for (int r = from; r <= to; ++r) put(r, Cell{});
      } else if (word == "fx") {
        std::string r, e;
        in >> r >> e;
        int row = parseInt(r, line, "row");
        Cell c = (*track)[row];
        if (c.hasFx()) fail(line, "row " + r + " already has an effect");
        parseFx(e, c, line);
        put(row, c);
      } else {
        // ROW NOTE SAMPLE EFFECT
        std::string n, s, e;
        in >> n >> s >> e;
        Cell c;
        c.note = parseNote(n, line);
        if (s != ".." && s != "00") c.sample = parseHex(s, line, "sample");
        parseFx(e, c, line);
        put(parseInt(word, line, "row"), c);
      }
      return;
    }

    if (word == "title") {
      std::getline(in >> std::ws, score.title);
      score.title.erase(score.title.find_last_not_of(" \t\r") + 1);
    } else if (word == "mix") {
      std::string ch, pc;
      in >> ch >> pc;
      score.mix[parseInt(ch, line, "channel count")] = parseInt(pc, line, "percent");
    } else if (word == "sample") {
      SampleDef d;
      std::string slot, vol;
      in >> slot >> d.synth >> vol;
      d.slot = parseHex(slot, line, "sample");
      d.volume = parseInt(vol, line, "volume");
      if (d.slot < 1 || d.slot > kSlots || d.volume > 64) fail(line, "sample slot 01..1F, volume 0..64");
      if (score.sample(d.slot)) fail(line, "sample " + slot + " declared twice");
      score.samples.push_back(d);
    } else if (word == "chord") {
      std::string suffix, slot;
      in >> suffix >> slot;
      score.chordSlots[suffix == "maj" ? "" : suffix] = parseHex(slot, line, "sample");
    } else if (word == "track") {
      std::string name, from, base;
      in >> name >> from >> base;
      if (score.tracks.count(name)) fail(line, "track '" + name + "' defined twice");
      Track t{};
      if (from == "from") {
        auto it = score.tracks.find(base);
        if (it == score.tracks.end()) fail(line, "unknown track '" + base + "'");
        t = it->second;
      }
      track = &(score.tracks[name] = t);
      cursor = 0;
    } else if (word == "pattern") {
      PatternDef p;
      p.line = line;
      in >> p.name;
      int ch = 0;
      while (in >> word) {
        if (word == "|") {
          if (ch != 4) fail(line, "'|' goes after the fourth channel");
          continue;
        }
        if (ch == 8) fail(line, "more than 8 channels");
        if (auto slash = word.find('/'); slash != std::string::npos) {
          if (ch >= 4) fail(line, "only the first four channels differ between the files");
          p.wide[ch] = trackRef(word.substr(slash + 1));
          word.resize(slash);
        }
        p.channels[ch++] = trackRef(word);
      }
      if (ch != 4 && ch != 8) fail(line, "a pattern has 4 or 8 channels");
      for (const auto& p2 : score.patterns)
        if (p2.name == p.name) fail(line, "pattern '" + p.name + "' defined twice");
      score.patterns.push_back(p);
    } else if (word == "groove") {
      // groove NAME GROUP...: GROUP = "7,6,6,6" or "7,6,6,6*4" (the group repeated).
      std::string name;
      in >> name;
      std::vector<int> ticks;
      while (in >> word) {
        int times = 1;
        if (auto star = word.find('*'); star != std::string::npos) {
          times = parseInt(word.substr(star + 1), line, "repeat");
          word.resize(star);
        }
        std::vector<int> group;
        for (const auto& t : split(word, ',')) group.push_back(parseInt(t, line, "row speed"));
        for (int i = 0; i < times; ++i) ticks.insert(ticks.end(), group.begin(), group.end());
      }
      if (ticks.empty() || ticks.size() > kRows ||
          std::any_of(ticks.begin(), ticks.end(), [](int t) { return t < 1 || t > 31; }))
        fail(line, "a groove is 1..64 row speeds of 1..31 ticks");
      if (score.grooves.count(name)) fail(line, "groove '" + name + "' defined twice");
      score.grooves[name] = ticks;
    } else if (word == "speeds") {
      // speeds PATTERN GROOVE[/GROOVE_OF_THE_8_CHANNEL_FILE]
      std::string name, g;
      in >> name >> g;
      auto it = std::find_if(score.patterns.begin(), score.patterns.end(),
                             [&](const PatternDef& p) { return p.name == name; });
      if (it == score.patterns.end()) fail(line, "speeds for unknown pattern '" + name + "'");
      auto slash = g.find('/');
      it->groove4 = g.substr(0, slash);
      it->groove8 = slash == std::string::npos ? it->groove4 : g.substr(slash + 1);
      for (const auto& n : {it->groove4, it->groove8})
        if (!score.grooves.count(n)) fail(line, "unknown groove '" + n + "'");
    } else if (word == "length") {
      // length PATTERN ROWS: the pattern breaks to the next one after ROWS rows.
      std::string name, n;
      in >> name >> n;
      auto it = std::find_if(score.patterns.begin(), score.patterns.end(),
                             [&](const PatternDef& p) { return p.name == name; });
      if (it == score.patterns.end()) fail(line, "length for unknown pattern '" + name + "'");
      it->rows = parseInt(n, line, "row count");
      if (it->rows < 1 || it->rows > kRows) fail(line, "a pattern is 1..64 rows long");
    } else if (word == "pan") {
      // pan CHANNELS CHANNEL PARAM: in the file of CHANNELS channels, CHANNEL (from 1) is
      // panned by 8xx on the first row of each pattern whose effect column is free.
      std::string count, ch, param;
      in >> count >> ch >> param;
      const int c = parseInt(count, line, "channel count"), channel = parseInt(ch, line, "channel");
      if ((c != 4 && c != 8) || channel < 1 || channel > c)
        fail(line, "pan needs a channel of a 4- or 8-channel file");
      score.pans[c][channel - 1] = parseHex(param, line, "panning");
    } else if (word == "order") {
      while (in >> word) score.order.push_back(word);
    } else {
      fail(line, "unknown directive '" + word + "'");
    }
  }
};

}  // namespace detail

inline Score parseScore(const std::string& text) {
  detail::Parser p;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    ++p.line;
    p.parseLine(l);
  }
  if (p.track) detail::fail(p.line, "track not closed with 'end'");
  for (const auto& pat : p.score.patterns) {
    auto known = [&](const TrackRef& ref) {
      if (!ref.name.empty() && !p.score.tracks.count(ref.name))
        detail::fail(pat.line, "unknown track '" + ref.name + "'");
    };
    auto knownBoth = [&](const TrackRef& ref) {
      known(ref);
      for (const auto& half : ref.secondHalf) known(half);
    };
    for (const auto& ref : pat.channels) knownBoth(ref);
    for (const auto& [ch, ref] : pat.wide) knownBoth(ref);
  }
  for (const auto& [name, t] : p.score.tracks)
    for (const auto& c : t)
      if (c.sample && !p.score.sample(c.sample))
        throw ScoreError("track '" + name + "' uses undeclared sample " + std::to_string(c.sample));
  return p.score;
}

// Resolved module content for one channel count.
struct Arrangement {
  int channels = 4;
  std::vector<std::vector<Track>> patterns;  // [pattern][channel]
  std::vector<int> order;                    // pattern indices
  std::array<int, kSlots + 1> volumes{};     // default volume per slot after the mix
};

namespace detail {

inline int scaleVol(int v, int percent) { return std::min(64, (v * percent + 50) / 100); }

// Writes an effect into the last channel whose effect column is free on that row.
inline void putInFreeColumn(const std::string& pattern, int row, int fx, int param, std::vector<Track>& chans,
                            const char* what) {
  auto free = std::find_if(chans.rbegin(), chans.rend(), [&](const Track& t) { return !t[row].hasFx(); });
  if (free == chans.rend())
    throw ScoreError("pattern '" + pattern + "' row " + std::to_string(row) +
                     ": no free effect column for its " + what);
  (*free)[row].fx = fx;
  (*free)[row].param = param;
}

// Writes a groove's speed changes into the pattern: an Fxx on row 0 and on every row whose
// speed differs from the row before, each in the last channel whose effect column is free.
inline void applyGroove(const std::string& pattern, const std::vector<int>& ticks,
                        std::vector<Track>& chans) {
  for (int r = 0; r < kRows; ++r) {
    const int speed = ticks[static_cast<size_t>(r) % ticks.size()];
    if (r > 0 && speed == ticks[static_cast<size_t>(r - 1) % ticks.size()]) continue;
    putInFreeColumn(pattern, r, 0xF, speed, chans, "speed");
  }
}

// Copies of a track placed with modifiers are accompaniment: they never
// steer the song (no jumps, breaks or speed changes of their own).
inline Track applyRef(const Score& score, const TrackRef& ref) {
  Track out{};
  if (ref.name.empty()) return out;
  if (!ref.secondHalf.empty()) {
    TrackRef first = ref;
    first.secondHalf.clear();
    const Track a = applyRef(score, first), b = applyRef(score, ref.secondHalf.front());
    for (int r = 0; r < kRows; ++r) out[r] = r < kRows / 2 ? a[r] : b[r];
    for (auto& c : out)
      if (c.fx == 0xB || c.fx == 0xD || c.fx == 0xF) c.fx = c.param = 0;
    return out;
  }
  const Track& src = score.tracks.at(ref.name);
  for (int r = 0; r < kRows; ++r) {
    Cell c = src[r];
    if (ref.modified() && (c.fx == 0xB || c.fx == 0xD || c.fx == 0xF)) c.fx = c.param = 0;
    if (c.note >= 0) {
      c.note += ref.transpose;
      if (c.note < 0 || c.note >= kNoteCount)
        throw ScoreError("track '" + ref.name + "' transposed out of C-1..B-3");
    }
    if (ref.volPercent >= 0) {
      if (c.fx == 0xC) {
        c.param = scaleVol(c.param, ref.volPercent);
      } else if (c.note >= 0) {
        const SampleDef* s = score.sample(c.sample);
        c.fx = 0xC;
        c.param = scaleVol(s ? s->volume : 64, ref.volPercent);
      }
    }
    if (r + ref.delay >= 0 && r + ref.delay < kRows) out[r + ref.delay] = c;
  }
  return out;
}

}  // namespace detail

inline Arrangement arrange(const Score& score, int channels) {
  if (channels != 4 && channels != 8) throw ScoreError("4 or 8 channels");
  Arrangement a;
  a.channels = channels;
  int mix = score.mix.count(channels) ? score.mix.at(channels) : 100;
  for (const auto& s : score.samples) a.volumes[s.slot] = detail::scaleVol(s.volume, mix);

  // Patterns are numbered by first use so the file holds no unplayed ones.
  std::map<std::string, int> index;
  for (const auto& name : score.order) {
    auto it = std::find_if(score.patterns.begin(), score.patterns.end(),
                           [&](const PatternDef& p) { return p.name == name; });
    if (it == score.patterns.end()) throw ScoreError("order names unknown pattern '" + name + "'");
    if (!index.count(name)) {
      index[name] = static_cast<int>(a.patterns.size());
      std::vector<Track> chans;
      for (int ch = 0; ch < channels; ++ch) {
        auto wide = it->wide.find(ch);
        Track t = detail::applyRef(score,
                                   channels == 8 && wide != it->wide.end() ? wide->second : it->channels[ch]);
        for (auto& c : t)
          if (c.fx == 0xC) c.param = detail::scaleVol(c.param, mix);
        chans.push_back(t);
      }
      if (it->rows < kRows) detail::putInFreeColumn(name, it->rows - 1, 0xD, 0, chans, "break");
      const std::string& groove = channels == 8 ? it->groove8 : it->groove4;
      if (!groove.empty()) detail::applyGroove(name, score.grooves.at(groove), chans);
      if (auto pans = score.pans.find(channels); pans != score.pans.end())
        for (const auto& [ch, param] : pans->second) {
          Track& t = chans[static_cast<size_t>(ch)];
          // A channel keeps its panning from one pattern to the next, so a pattern whose
          // channel has no free effect column does without.
          const auto end = t.begin() + it->rows;
          auto free = std::find_if(t.begin(), end, [](const Cell& c) { return !c.hasFx(); });
          if (free == end) continue;
          free->fx = 0x8;
          free->param = param;
        }
      a.patterns.push_back(chans);
    }
    a.order.push_back(index[name]);
  }
  if (a.order.empty() || a.order.size() > 128) throw ScoreError("order list needs 1..128 entries");
  return a;
}

inline std::vector<uint8_t> writeModule(const Score& score, const Arrangement& a,
                                        const std::map<int, SampleData>& samples) {
  std::vector<uint8_t> out(1084, 0);
  for (size_t i = 0; i < 20 && i < score.title.size(); ++i) out[i] = static_cast<uint8_t>(score.title[i]);
  size_t total = 0;
  for (int slot = 1; slot <= kSlots; ++slot) {
    uint8_t* h = &out[20 + (slot - 1) * 30];
    auto put16 = [](uint8_t* p, size_t v) {
      p[0] = static_cast<uint8_t>(v >> 9);  // stored in words
      p[1] = static_cast<uint8_t>(v >> 1);
    };
    h[29] = 1;  // loop length of one word = no loop
    const SampleDef* def = score.sample(slot);
    auto it = samples.find(slot);
    if (!def || it == samples.end()) continue;
    const SampleData& s = it->second;
    if (s.data.size() % 2 || s.data.size() > kMaxSampleBytes || s.data.size() < 2 || s.data[0] || s.data[1])
      throw ScoreError("sample '" + def->synth +
                       "' must be an even size up to 65534 bytes starting with two zeros");
    if (s.loopLen && (s.loopStart % 2 || s.loopLen % 2 || s.loopStart + s.loopLen > s.data.size()))
      throw ScoreError("sample '" + def->synth + "' loop lies outside its data");
    for (size_t i = 0; i < 22 && i < def->synth.size(); ++i) h[i] = static_cast<uint8_t>(def->synth[i]);
    put16(h + 22, s.data.size());
    h[25] = static_cast<uint8_t>(a.volumes[slot]);
    if (s.loopLen) {
      put16(h + 26, s.loopStart);
      put16(h + 28, s.loopLen);
    }
    total += s.data.size();
  }
  if (total > kMaxTotalSampleBytes) throw ScoreError("samples exceed 200 KB");

  out[950] = static_cast<uint8_t>(a.order.size());
  out[951] = 127;
  for (size_t i = 0; i < a.order.size(); ++i) out[952 + i] = static_cast<uint8_t>(a.order[i]);
  const char* sig = a.channels == 4 ? "M.K." : "8CHN";
  std::copy(sig, sig + 4, out.begin() + 1080);

  for (const auto& pat : a.patterns)
    for (int r = 0; r < kRows; ++r)
      for (int ch = 0; ch < a.channels; ++ch) {
        const Cell& c = pat[ch][r];
        int period = c.note >= 0 ? kPeriods[c.note] : 0;
        out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
        out.push_back(static_cast<uint8_t>(period & 0xFF));
        out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.fx));
        out.push_back(static_cast<uint8_t>(c.param));
      }
  for (int slot = 1; slot <= kSlots; ++slot) {
    auto it = samples.find(slot);
    if (it == samples.end() || !score.sample(slot)) continue;
    for (int8_t v : it->second.data) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace song
