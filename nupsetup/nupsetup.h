// nupsetup, the Trelock configurator: asks for three directories of an
// Iniquity BBS, copies the mod's script and screen into two of them through
// the command interpreter, and writes nine display strings and three
// new-user passwords into TRLK.DAT in the third.
#pragma once

namespace nupsetup {

// Field capacities. Every entry buffer holds capacity + 2 bytes; the entry
// is ended by a zero byte, so a full field still has its terminator.
inline constexpr int kPathCapacity = 66;
inline constexpr int kTextCapacity = 40;
inline constexpr int kNupCapacity = 20;

// The line entry in its three variants. Each reads keys until Enter and
// leaves 0 to capacity characters, zero-terminated, in buffer.
//   path: a-z as capitals, blanks and the characters DOS forbids in names
//         refused, no doubled backslash or dot; echoes what it stores.
//   text: taken as typed, echoed.
//   NUP:  a-z as capitals; echoes one asterisk a character.
using EntryVariant = void (*)(int capacity, char* buffer);
void ReadPathEntry(int capacity, char* buffer);
void ReadTextEntry(int capacity, char* buffer);
void ReadNupEntry(int capacity, char* buffer);

// Calls the entry variant until it gives a non-empty entry; nothing is
// written in between, so the question simply stays open.
void AskUntilFilled(EntryVariant variant, int capacity, char* buffer);

// TRLK.DAT in the current directory: created (held, an old one kept until
// the new one is whole), written one line a call (the text and CR LF),
// closed. CreateTrlkDat and
// CloseTrlkDat return false on failure; a failed line write shows at the
// close, as a buffered stream's would.
bool CreateTrlkDat();
void WriteTrlkLine(const char* text);
bool CloseTrlkDat();

// The whole run, from the title lines to the close of TRLK.DAT.
void Main();

}  // namespace nupsetup
