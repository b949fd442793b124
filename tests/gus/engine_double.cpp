#include "gus/engine_double.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace test {

namespace {

using D = EngineDouble;

std::string Hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

const EngineCalls kDouble = {
    [](std::string_view name, uint32_t offset, uint8_t setup1, uint16_t setup2, uint16_t& base, uint8_t& irq,
       uint8_t& dma) -> uint16_t {
      D::calls.push_back("load driver " + std::string(name) + " " + std::to_string(offset) + " " +
                         std::to_string(setup1) + " " + std::to_string(setup2) + " " + Hex(base, 4) + " " +
                         Hex(irq, 2) + " " + Hex(dma, 2));
      base = 0x240, irq = 5, dma = 3;
      return D::driver_result;
    },
    [] { D::calls.push_back("free driver"); },
    [](rtl::File& file, uint32_t offset, uint16_t& flags, EngineModuleHeader& header) -> uint16_t {
      D::calls.push_back("load module " + file.name + (file.handle >= 0 ? " open " : " closed ") +
                         std::to_string(offset) + " " + std::to_string(flags));
      flags = 1;
      std::memset(&header, 0xFF, sizeof header);
      std::copy(D::channels.begin(), D::channels.end(), header.channel_settings);
      return D::module_result;
    },
    [](uint8_t channels, uint8_t second) -> uint16_t {
      D::calls.push_back("start output " + std::to_string(channels) + " " + std::to_string(second));
      return 0;
    },
    [](uint8_t volume) -> uint8_t {
      D::calls.push_back("music volume " + std::to_string(volume));
      if (volume != 255) D::volume = volume;
      return D::volume;
    },
    [] { D::calls.push_back("start music"); },
    [] { D::calls.push_back("stop music" + (D::on_stop_music ? D::on_stop_music() : std::string())); },
    [] { D::calls.push_back("stop output"); },
    [] { D::calls.push_back("free module"); },
};

}  // namespace

void EngineDouble::Install() {
  calls.clear();
  driver_result = module_result = 0;
  channels.fill(kChannelUnused);
  std::fill(channels.begin(), channels.begin() + 8, 0);
  volume = 64;
  on_stop_music = nullptr;
  Engine = kDouble;
}

}  // namespace test
