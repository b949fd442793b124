// The DSP's reset and command interpreter.
#include "pc/pic.h"
#include "pc/sound_blaster/sound_blaster.h"

namespace pc {

namespace {

enum Command : uint8_t {
  kDirectDac = 0x10,
  kSingle8 = 0x14,
  kAuto8 = 0x1C,
  kDirectAdc = 0x20,
  kTimeConstant = 0x40,
  kOutputRate = 0x41,
  kInputRate = 0x42,
  kBlockSize = 0x48,
  kHighSpeedAuto8 = 0x90,
  kHighSpeedSingle8 = 0x91,
  kPause8 = 0xD0,
  kSpeakerOn = 0xD1,
  kSpeakerOff = 0xD3,
  kContinue8 = 0xD4,
  kPause16 = 0xD5,
  kContinue16 = 0xD6,
  kSpeakerStatus = 0xD8,
  kExitAuto16 = 0xD9,
  kExitAuto8 = 0xDA,
  kIdentify = 0xE0,
  kVersion = 0xE1,
  kWriteTest = 0xE4,
  kReadTest = 0xE8,
  kRaiseIrq8 = 0xF2,
  kRaiseIrq16 = 0xF3,
};

// The SB16's Bxh (16-bit) and Cxh (8-bit) transfer commands; bit 0 is always clear.
bool IsSb16Transfer(uint8_t c) { return ((c & 0xF0) == 0xB0 || (c & 0xF0) == 0xC0) && !(c & 1); }
constexpr uint8_t kSb16Input = 0x08, kSb16AutoInit = 0x04;
constexpr uint8_t kModeSigned = 0x10, kModeStereo = 0x20;
constexpr uint8_t kMixerOutput = 0x0E, kMixerStereo = 0x02;

}  // namespace

void SoundBlaster::WriteReset(uint8_t value) {
  bool line = value & 1;
  if (line && !reset_line_) Reset();
  if (!line && reset_line_) {
    clock_.Cancel(reset_event_);
    reset_event_ = clock_.ScheduleIn(kResetAnswerDelay, [this] {
      reset_event_ = 0;
      Answer(kResetAnswer);
    });
  }
  reset_line_ = line;
}

// Reset stops everything, turns the speaker off and is the only way out of high-speed mode.
void SoundBlaster::Reset() {
  Stop();
  clock_.Cancel(reset_event_);
  reset_event_ = 0;
  output_.clear();
  have_command_ = false;
  args_.clear();
  speaker_ = false;
  high_speed_ = false;
  sb16_rate_ = 0;
  block_size_ = 0;
  bool line_up = irq8_pending_ || irq16_pending_;
  irq8_pending_ = irq16_pending_ = false;
  if (line_up && irq_ >= 0) pic_.Lower(PicLine());
}

bool SoundBlaster::Accepts(uint8_t c) const {
  const uint16_t v = Version();
  switch (c) {
    case kDirectDac:
    case kSingle8:
    case kDirectAdc:
    case kTimeConstant:
    case kPause8:
    case kSpeakerOn:
    case kSpeakerOff:
    case kContinue8:
    case kVersion:
    case kRaiseIrq8:
      return true;
    case kAuto8:
    case kBlockSize:
    case kSpeakerStatus:
    case kExitAuto8:
    case kIdentify:
    case kWriteTest:
    case kReadTest:
      return v >= 200;
    case kHighSpeedAuto8:
    case kHighSpeedSingle8:
      return v >= 201;
    case kOutputRate:
    case kInputRate:
    case kPause16:
    case kContinue16:
    case kExitAuto16:
    case kRaiseIrq16:
      return major_ >= 4;
    default:
      return IsSb16Transfer(c) && major_ >= 4;
  }
}

// The argument bytes of every command of the family's DSPs, whether this model carries the
// command out or not: a byte that belongs to a command is never taken as the next command.
int SoundBlaster::ArgumentCount(uint8_t c) {
  switch (c) {
    case kDirectDac:
    case 0x38:  // MIDI output, one byte
    case kTimeConstant:
    case kIdentify:
    case 0xE2:  // DMA identification
    case kWriteTest:
      return 1;
    case kSingle8:
    case 0x16:  // 2-bit ADPCM output, and with its reference byte
    case 0x17:
    case 0x24:  // 8-bit input
    case kOutputRate:
    case kInputRate:
    case kBlockSize:
    case 0x74:  // 4-bit ADPCM output, and with its reference byte
    case 0x75:
    case 0x76:  // 2.6-bit ADPCM output, and with its reference byte
    case 0x77:
    case 0x80:  // silence for n samples
      return 2;
    default:
      return IsSb16Transfer(c) ? 3 : 0;
  }
}

void SoundBlaster::WriteCommandByte(uint8_t value) {
  // A DSP in high-speed mode listens to nothing but its reset line.
  if (reset_line_ || high_speed_) return;
  write_busy_until_ = clock_.now() + kByteTakeTime;
  if (!have_command_) {
    command_ = value;
    have_command_ = true;
    args_.clear();
  } else {
    args_.push_back(value);
  }
  if (int(args_.size()) == ArgumentCount(command_)) {
    have_command_ = false;
    // A command outside this DSP's set, or one not modelled, is taken with its bytes and
    // does nothing.
    if (Accepts(command_)) Execute();
  }
}

void SoundBlaster::Execute() {
  const uint8_t c = command_;
  recent_commands_[commands_executed_++ % kRecentCommands] = c;
  auto word = [this](int i) { return uint16_t(args_[i] | args_[i + 1] << 8); };
  const bool pro_stereo =
      (model_ == Model::SbPro1 || model_ == Model::SbPro2) && (mixer_[kMixerOutput] & kMixerStereo);
  Transfer t;
  t.stereo = pro_stereo;
  switch (c) {
    case kDirectDac:
      PlayDirect(args_[0]);
      return;
    case kSingle8:
      t.block_bytes = uint32_t(word(0)) + 1;
      StartTransfer(t);
      return;
    case kAuto8:
      t.auto_init = true;
      t.block_bytes = uint32_t(block_size_) + 1;
      StartTransfer(t);
      return;
    case kHighSpeedAuto8:
    case kHighSpeedSingle8:
      t.auto_init = c == kHighSpeedAuto8;
      // The SB16 plays these as ordinary transfers and keeps listening.
      t.high_speed = major_ < 4;
      t.block_bytes = uint32_t(block_size_) + 1;
      StartTransfer(t);
      return;
    case kDirectAdc:
      Answer(0x80);  // silence on the input
      return;
    case kTimeConstant:
      time_constant_ = args_[0];
      sb16_rate_ = 0;
      return;
    case kOutputRate:
    case kInputRate:
      sb16_rate_ = uint16_t(args_[0] << 8 | args_[1]);  // high byte first
      return;
    case kBlockSize:
      block_size_ = word(0);
      return;
    case kPause8:
      Pause(false);
      return;
    case kContinue8:
      Continue(false);
      return;
    case kPause16:
      Pause(true);
      return;
    case kContinue16:
      Continue(true);
      return;
    case kSpeakerOn:
      speaker_ = true;
      return;
    case kSpeakerOff:
      speaker_ = false;
      return;
    case kSpeakerStatus:
      Answer(speaker_ ? 0xFF : 0x00);
      return;
    case kExitAuto8:
    case kExitAuto16:
      if (transfer_.active && transfer_.sixteen == (c == kExitAuto16)) transfer_.exit_after_block = true;
      return;
    case kIdentify:
      Answer(uint8_t(~args_[0]));
      return;
    case kWriteTest:
      test_register_ = args_[0];
      return;
    case kReadTest:
      Answer(test_register_);
      return;
    case kVersion:
      Answer(major_);
      Answer(minor_);
      return;
    case kRaiseIrq8:
      RaiseIrq(false);
      return;
    case kRaiseIrq16:
      RaiseIrq(true);
      return;
    default:
      break;
  }
  if (IsSb16Transfer(c)) {
    if (c & kSb16Input) return;  // recording is not modelled
    t.sixteen = (c & 0xF0) == 0xB0;
    t.auto_init = c & kSb16AutoInit;
    t.is_signed = args_[0] & kModeSigned;
    t.stereo = args_[0] & kModeStereo;
    t.sb16_rate = true;
    t.block_bytes = (uint32_t(word(1)) + 1) * (t.sixteen ? 2 : 1);
    StartTransfer(t);
  }
}

void SoundBlaster::PlayDirect(uint8_t byte) {
  // Below DSP 4 the speaker switch cuts the DAC's output, as for DMA playback.
  const bool mute = !speaker_ && major_ < 4;
  const int16_t level = mute ? 0 : int16_t((int(byte) - 128) * 256);
  const Nanoseconds start = dac_.Write(clock_.now(), level, dac_pcm_);
  if (dac_pcm_.empty()) return;
  const int frames = int(dac_pcm_.size());
  if (OutputFiltered()) dac_filter_.Apply(dac_pcm_.data(), frames, 1, SbDirectDac::kRate);
  if (pcm_tap) pcm_tap(start, SbDirectDac::kRate, 1, dac_pcm_.data(), frames);
  dac_stream_.Push(start, SbDirectDac::kRate, 1, dac_pcm_.data(), frames);
}

}  // namespace pc
