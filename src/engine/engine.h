#pragma once
// The music and sound engine demo-gus links: it loads its card driver from a file, loads a
// module, uploads it to the card and plays it by itself on machine time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/engine_api.h"

// What EngineLoadModule tells about the module. The channel bytes are the part the program
// reads: one per channel, 0xFF for a channel the module does not use.
struct EngineModuleHeader {
  char name[32];  // title, zero-padded
  uint16_t order_count;
  uint16_t pattern_count;
  uint16_t sample_count;
  uint16_t instrument_count;
  uint8_t channel_count;  // channels the module uses (at most 32 are described)
  uint8_t initial_speed;  // ticks per row
  uint8_t initial_tempo;  // beats per minute
  uint8_t reserved1;
  char format[8];  // the file's format, as the decoder names it ("mod", "s3m", ...)
  uint8_t reserved2[30];
  uint8_t channel_settings[32];  // channel c (1..32) at offset 81 + c; 0 = in use
  uint8_t reserved3[14];
};
static_assert(offsetof(EngineModuleHeader, channel_settings) == 82);
static_assert(sizeof(EngineModuleHeader) == 128);

constexpr uint8_t kChannelUnused = 0xFF;

// Results of EngineLoadDriver. Codes 5, 7, 8 and 12 belong to other cards or to DOS memory
// control blocks and do not arise with this driver on this machine.
enum EngineDriverResult : uint16_t {
  kDriverOk = 0,
  kDriverNoBase = 1,           // no card at any probed base port
  kDriverBadIrq = 2,           // the card's interrupt line is one it cannot raise
  kDriverNoDma = 3,            // the card's DMA channel is one it cannot use
  kDriverDmaNotSupported = 4,  // the caller asked for a DMA channel the card cannot use
  kDriverNoResponse = 6,       // the caller named a base port and no card answers there
  kDriverNoMemory = 9,         // too little conventional memory for the driver
  kDriverBadId = 10,           // the file is not a driver of this engine for this card
  kDriverReadFailure = 11,     // missing, short or damaged file
};

// Results of EngineLoadModule. Codes 2, 5 and 6 do not arise: the decoder recognises the
// format by itself, unpacks what it reads and plays no FM instruments.
enum EngineModuleResult : uint16_t {
  kModuleOk = 0,
  kModuleCorrupt = 1,   // a known format that does not load, or sounds no note at all
  kModuleBadId = 3,     // not a module format the decoder knows
  kModuleNoMemory = 4,  // too little conventional memory to read the file into
  kModuleNoDriver = 7,  // no driver loaded, nothing to upload the samples to
};

// Load flags the engine hands back.
constexpr uint16_t kLoadedIntoCard = 0x0001;

// What EngineLoadDriver takes for a base port, an interrupt line or a DMA channel the driver
// is to find by itself.
constexpr uint16_t kDriverFindBase = 0xFFFF;
constexpr uint8_t kDriverFindLine = 0xFF;

uint16_t EngineLoadDriver(std::string_view name, uint32_t offset, uint8_t setup1, uint16_t setup2,
                          uint16_t& base, uint8_t& irq, uint8_t& dma);
// Shuts the card down and releases the driver; nothing when none is loaded.
void EngineFreeDriver();
uint16_t EngineLoadModule(rtl::File& file, uint32_t offset, uint16_t& load_flags, EngineModuleHeader& header);
// Starts the card's output for `channels` voices; 0 = running, 1 = no driver.
uint16_t EngineStartOutput(uint8_t channels, uint8_t second);
// kReadMusicVolume reads the volume in force; anything else sets it (0..64, higher values
// count as 64).
constexpr uint8_t kReadMusicVolume = 255;
uint8_t EngineMusicVolume(uint8_t volume);
void EngineStartMusic();
void EngineStopMusic();
void EngineStopOutput();
void EngineFreeModule();

// What the engine tells an onlooker of the song it plays, read only: its decoder's position,
// the pattern cells around it as the decoder prints them, each channel's level, and the
// output's voices and volume.
struct EngineSongView {
  static constexpr int kChannels = 8, kRowsAround = 3, kRows = 2 * kRowsAround + 1;
  bool loaded;  // a module is loaded; nothing else is filled in without one
  bool playing;
  int order, orders, pattern, row, rows, speed, tempo, channels;
  uint8_t volume, voices;  // the output's volume and voices
  int sounding;            // channels the decoder has sounding now
  bool row_shown[kRows];
  // Note, instrument, volume and effect of each cell of rows row - kRowsAround .. row +
  // kRowsAround, as text.
  char cells[kRows][kChannels][4][4];
  float level[kChannels];  // 0..1
};
void EngineLookAtSong(EngineSongView& view);
