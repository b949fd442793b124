#include "pc/keyboard.h"

namespace pc {

Keyboard::Keyboard(Clock& clock, std::function<void()> irq1) : clock_(clock), irq1_(std::move(irq1)) {}

void Keyboard::Send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) queue_.push_back(b);
  if (!delivery_scheduled_ && !output_full_) {
    delivery_scheduled_ = true;
    clock_.ScheduleIn<&Keyboard::Deliver>(0, this);
  }
}

void Keyboard::Deliver() {
  delivery_scheduled_ = false;
  if (queue_.empty()) return;
  output_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  irq1_();
}

uint8_t Keyboard::ReadPort(uint16_t port) {
  switch (port) {
    case kData:
      if (output_full_) {
        output_full_ = false;
        if (!queue_.empty() && !delivery_scheduled_) {
          delivery_scheduled_ = true;
          clock_.ScheduleIn<&Keyboard::Deliver>(kByteSpacing, this);
        }
      }
      return output_;
    case kStatus:
      return output_full_ ? 0x01 : 0x00;
    case kSystemControl:
      // Bit 4 follows the memory refresh, which toggles every 15 us; programs time loops on it.
      refresh_toggle_ = !refresh_toggle_;
      return uint8_t((port61_ & 0x0F) | (refresh_toggle_ ? 0x10 : 0));
    default:
      return 0xFF;
  }
}

void Keyboard::WritePort(uint16_t port, uint8_t value) {
  // On an AT the 8042 does the handshake itself; the XT's acknowledge pulse on bit 7 of
  // port 0x61 is harmless and changes nothing here.
  if (port == kSystemControl) port61_ = value;
}

}  // namespace pc
