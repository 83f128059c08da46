// The program's side of its embedded data: the menu label sprites bound to
// their sprite files, and the music module handed to the player through a
// temporary file.
#include "res/resources.h"

#include "appgen.h"
#include "music/music.h"
#include "music/tunes.h"
#include "pc/dos.h"
#include "pc/runtime.h"
#include "pc/textfile.h"

namespace appgen {

namespace {

// A sprite file: 25 header bytes (signature, 0Ah 0Dh 1Ah, width - 1 and
// height - 1 high byte first), then the pixels row by row.
constexpr int kSpriteHeaderBytes = 25;
constexpr int kLabelWidth = 160;
constexpr int kLabelHeight = 30;
constexpr int kLabelFileBytes = kSpriteHeaderBytes + kLabelWidth * kLabelHeight;

const uint8_t* const MusicModule = music::tunes::kAppgenMusic;
constexpr uint16_t kMusicModuleBytes = sizeof music::tunes::kAppgenMusic;

pc::rt::ExitProcedure SavedExitProcMusic = nullptr;
uint16_t MusicFileHandle = 0;

}  // namespace

Sprite MenuLabel[5];
const uint8_t* MenuPaletteData = nullptr;

void BindMenuSprites() {
  for (int k = 1; k <= 4; ++k) {
    Sprite& s = MenuLabel[k];
    // Program data: the record points into it and is never released or
    // written through.
    s.Pixels = const_cast<uint8_t*>(MenuLabels + (k - 1) * kLabelFileBytes + kSpriteHeaderBytes);
    SplitAddress(s.Pixels, s.Segment, s.Offset);
    s.SizeMinus1 = kLabelWidth * kLabelHeight - 1;
    s.WidthMinus1 = kLabelWidth - 1;
    s.HeightMinus1 = kLabelHeight - 1;
  }
  MenuPaletteData = MenuLabels + 4 * kLabelFileBytes;
}

// The module goes to the player through a file that every appgen run in
// the folder uses at once: each one finds it whole, and the last one to end
// erases it.
void WriteMusicFile() {
  const uint16_t code =
      pc::dos::UseShared(kMusicFileName, MusicModule, kMusicModuleBytes, MusicFileHandle);
  if (code != pc::dos::kOk) pc::rt::SetInOutRes(code);
  pc::rt::CheckIO();
  SavedExitProcMusic = pc::rt::ExitProc;
  pc::rt::ExitProc = DeleteMusicFile;
}

void DeleteMusicFile() {
  pc::rt::ExitProc = SavedExitProcMusic;
  // The last stop of every end, run-time errors included: the player must
  // give the timer tick back and silence the card before DOS gets control.
  music::StopMusic();
  const uint16_t code = pc::dos::EndShared(MusicFileHandle);
  if (code != pc::dos::kOk) pc::rt::SetInOutRes(code);
  pc::rt::CheckIO();
}

}  // namespace appgen
