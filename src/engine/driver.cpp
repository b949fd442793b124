// EngineLoadDriver and EngineFreeDriver: the driver file, the card, the driver's memory.
#include <string>

#include "engine/card_probe.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "pc/engine_api.h"

namespace {

// Reads the whole driver file through DOS; false on any failure to open or read it all.
bool ReadDriverFile(std::string_view name, uint32_t offset, MseDriver::Bytes& bytes) {
  rtl::File f;
  rtl::Assign(f, name);
  rtl::Reset(f, 1, rtl::Io::Unchecked);
  if (rtl::IoResult() != 0) return false;
  uint32_t got = 0;
  rtl::Seek(f, int32_t(offset), rtl::Io::Unchecked);
  rtl::BlockRead(f, bytes.data(), uint32_t(bytes.size()), &got, rtl::Io::Unchecked);
  rtl::Close(f, rtl::Io::Unchecked);
  return rtl::IoResult() == 0 && got == bytes.size();
}

// A driver that asks for no memory still takes a block.
uint32_t ResidentBytes(const MseDriver& driver) { return driver.resident_bytes ? driver.resident_bytes : 1; }

bool Supports(uint32_t mask, uint8_t line) { return line < 16 && (mask >> line & 1); }

// The base port of a card that answers: the caller's, or the first of the driver's search.
uint16_t FindCard(const MseDriver& driver, uint16_t wanted, uint16_t& code) {
  if (wanted != kDriverFindBase) {
    if (engine::CardAnswersAt(wanted)) return wanted;
    code = kDriverNoResponse;
    return 0;
  }
  uint32_t step = driver.probe_step ? driver.probe_step : 0x10000;
  for (uint32_t port = driver.probe_first; port <= driver.probe_last; port += step)
    if (engine::CardAnswersAt(uint16_t(port))) return uint16_t(port);
  code = kDriverNoBase;
  return 0;
}

}  // namespace

uint16_t EngineLoadDriver(std::string_view name, uint32_t offset, uint8_t setup1, uint16_t setup2,
                          uint16_t& base, uint8_t& irq, uint8_t& dma) {
  engine::State& s = engine::Current();
  EngineFreeDriver();

  MseDriver::Bytes bytes{};
  if (!ReadDriverFile(name, offset, bytes)) return kDriverReadFailure;
  MseDriver driver;
  switch (MseDriver::Decode(bytes, driver)) {
    case MseDriver::Problem::BadId:
      return kDriverBadId;
    case MseDriver::Problem::Damaged:
      return kDriverReadFailure;
    case MseDriver::Problem::None:
      break;
  }
  uint32_t resident_bytes = ResidentBytes(driver);
  if (rtl::MaxAvail() < resident_bytes) return kDriverNoMemory;

  uint16_t code = kDriverOk;
  uint16_t card_base = FindCard(driver, base, code);
  if (code != kDriverOk) return code;
  // Like the ULTRASND setting: the card's lines are whatever it was jumpered to.
  const pc::engine_api::CardLines card = pc::engine_api::UltraSoundLines();
  uint8_t card_irq = irq == kDriverFindLine ? card.irq : irq;
  if (!Supports(driver.irq_mask, card_irq)) return kDriverBadIrq;
  uint8_t card_dma = dma == kDriverFindLine ? card.dma : dma;
  if (!Supports(driver.dma_mask, card_dma))
    return dma == kDriverFindLine ? kDriverNoDma : kDriverDmaNotSupported;

  s.resident = rtl::GetMem(resident_bytes);
  s.driver = driver;
  s.driver_loaded = true;
  s.base = base = card_base;
  s.irq = irq = card_irq;
  s.dma = dma = card_dma;
  s.setup1 = setup1;
  s.setup2 = setup2;
  return kDriverOk;
}

void EngineFreeDriver() {
  engine::State& s = engine::Current();
  if (!s.driver_loaded) return;
  EngineStopMusic();
  EngineStopOutput();
  // Held in reset, the GF1 stops every voice and its DAC is silent.
  engine::CardReset(s.base);
  rtl::FreeMem(s.resident, ResidentBytes(s.driver));
  s.driver_loaded = false;
}
