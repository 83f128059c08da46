// TRLK.DAT, the file the mod's script in the BBS reads: twelve lines, each
// an entry's bytes and CR LF, as a text-mode stream writes a line feed.
// It is held from its creation to its close, so two runs on one board take
// turns, and written beside the old one: the board keeps its old TRLK.DAT,
// whole, until the new one is (an interrupted run, a full disk).
#include <cstdint>
#include <cstring>

#include "nupsetup.h"
#include "pc/dos.h"

namespace nupsetup {
namespace {

constexpr char kTrlkDatName[] = "TRLK.DAT";

uint16_t trlk_handle = 0;
bool trlk_open = false;
bool trlk_write_failed = false;

// DOS reports a full disk as a short write, not as an error.
// (A write of no bytes would cut the file, so none is made.)
void WriteBytes(const char* bytes, uint16_t count) {
  if (count == 0) return;
  uint16_t done = 0;
  if (pc::dos::Write(trlk_handle, bytes, count, done) != pc::dos::kOk || done != count) {
    trlk_write_failed = true;
  }
}

}  // namespace

bool CreateTrlkDat() {
  trlk_write_failed = false;
  trlk_open = pc::dos::ExtendedOpen(kTrlkDatName, pc::dos::Access::kWrite, pc::dos::Share::kDenyAll,
                                    pc::dos::kIfExistsReplace | pc::dos::kIfMissingCreate,
                                    trlk_handle) == pc::dos::kOk;
  return trlk_open;
}

void WriteTrlkLine(const char* text) {
  if (!trlk_open) return;
  WriteBytes(text, static_cast<uint16_t>(std::strlen(text)));
  WriteBytes("\r\n", 2);
}

bool CloseTrlkDat() {
  if (!trlk_open) return false;
  trlk_open = false;
  const bool closed = pc::dos::Close(trlk_handle) == pc::dos::kOk;
  return closed && !trlk_write_failed;
}

}  // namespace nupsetup
