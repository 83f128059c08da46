// A module read from a file into one heap block, as appgen plays its music.
#include <cstddef>
#include <cstdint>

#include "music/hsc.h"
#include "internal.h"
#include "music/music.h"
#include "pc/dos.h"
#include "pc/runtime.h"

namespace music {

namespace {
uint8_t* loaded_module = nullptr;
size_t loaded_size = 0;
}  // namespace

bool LoadMusic(std::string_view file_name) {
  FreeMusic();
  uint16_t handle = 0;
  if (pc::dos::Open(file_name, pc::dos::Access::kRead, handle) != pc::dos::kOk) return false;
  uint32_t size = 0;
  uint32_t start = 0;
  // The size decides before anything is allocated: no block larger than a
  // module is ever asked for, and never one the heap cannot give (GetMem
  // would stop the run).
  bool fits = pc::dos::Seek(handle, pc::dos::Whence::kEnd, 0, size) == pc::dos::kOk &&
              pc::dos::Seek(handle, pc::dos::Whence::kStart, 0, start) == pc::dos::kOk &&
              hsc::IsModuleSize(size) && pc::rt::MaxAvail() >= size;
  if (!fits) {
    pc::dos::Close(handle);
    return false;
  }
  auto* block = static_cast<uint8_t*>(pc::rt::GetMem(size));
  uint16_t done = 0;
  uint16_t error = pc::dos::Read(handle, block, static_cast<uint16_t>(size), done);
  pc::dos::Close(handle);
  if (error != pc::dos::kOk || done != size) {
    pc::rt::FreeMem(block, size);
    return false;
  }
  loaded_module = block;
  loaded_size = size;
  return true;
}

void PlayMusic() {
  if (loaded_module != nullptr) PlayMusic(loaded_module, loaded_size);
}

void FreeMusic() {
  if (loaded_module == nullptr) return;
  // The tick must not go on reading a block that is given back.
  if (PlaysModule(loaded_module)) StopMusic();
  pc::rt::FreeMem(loaded_module, loaded_size);
  loaded_module = nullptr;
  loaded_size = 0;
}

}  // namespace music
