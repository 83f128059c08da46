// The music interface over the player core: the card at ports 388h/389h and
// the INT 1Ch hook.
//
//   388h  write: register index   read: status
//                                       7 IRQ | 6 timer 1 overflow | 5 timer 2 overflow
//   389h  write: register data
//   02h   timer 1 preset (counts up every 80 us, overflows past FFh)
//   04h   7 IRQ reset | 6 mask timer 1 | 5 mask timer 2 | 1 start timer 2 | 0 start timer 1
#include "music/music.h"

#include "music/hsc.h"
#include "internal.h"
#include "music/player.h"
#include "pc/ports.h"
#include "pc/timer.h"

namespace music {

namespace {

constexpr uint16_t kAddressPort = 0x388;
constexpr uint16_t kDataPort = 0x389;
constexpr uint8_t kRegTimer1 = 0x02;
constexpr uint8_t kRegTimerControl = 0x04;
constexpr uint8_t kStatusFlags = 0xE0;
constexpr uint8_t kStatusTimer1Expired = 0xC0;  // IRQ and timer 1

// The card needs time between accesses: 3.3 us after an index write and
// 23 us after a data write (12 and 84 cycles of its 3.58 MHz clock), which
// status reads of about a microsecond each (one ISA bus cycle) measure out.
constexpr int kReadsAfterIndex = 4;
constexpr int kReadsAfterData = 23;

void WriteRegister(uint8_t reg, uint8_t value) {
  pc::Out(kAddressPort, reg);
  for (int i = 0; i < kReadsAfterIndex; ++i) pc::In(kAddressPort);
  pc::Out(kDataPort, value);
  for (int i = 0; i < kReadsAfterData; ++i) pc::In(kAddressPort);
}

// The usual AdLib test: with both timers reset the status shows no flag;
// timer 1 started at FFh overflows after 80 us and sets IRQ and its flag.
bool DetectCard() {
  WriteRegister(kRegTimerControl, 0x60);  // mask and stop both timers
  WriteRegister(kRegTimerControl, 0x80);  // reset the IRQ flags
  uint8_t before = pc::In(kAddressPort);
  WriteRegister(kRegTimer1, 0xFF);
  WriteRegister(kRegTimerControl, 0x21);  // start timer 1, mask timer 2
  for (int i = 0; i < 100; ++i) pc::In(kAddressPort);  // over 80 us
  uint8_t after = pc::In(kAddressPort);
  WriteRegister(kRegTimerControl, 0x60);
  WriteRegister(kRegTimerControl, 0x80);
  return (before & kStatusFlags) == 0 && (after & kStatusFlags) == kStatusTimer1Expired;
}

Player player(WriteRegister);
pc::timer::Handler previous_hook = nullptr;
bool hooked = false;
bool in_tick = false;

// The INT 1Ch handler: a step of the song, then the handler it replaced.
void MusicTick() {
  if (!in_tick) {
    in_tick = true;
    player.Tick();
    in_tick = false;
  }
  previous_hook();
}

}  // namespace

void PlayMusic(const uint8_t* module, size_t size) {
  StopMusic();
  if (module == nullptr || !hsc::IsModuleSize(size)) return;
  if (!DetectCard()) return;
  player.Start(module, size);
  pc::Cli();
  previous_hook = pc::timer::GetHook();
  pc::timer::SetHook(MusicTick);
  hooked = true;
  pc::Sti();
}

void FadeMusic() {
  if (hooked) player.FadeOut();
}

void StopMusic() {
  if (!hooked) return;
  pc::Cli();
  pc::timer::SetHook(previous_hook);
  hooked = false;
  pc::Sti();
  player.Silence();
}

bool PlaysModule(const uint8_t* module) { return hooked && player.module() == module; }

}  // namespace music
