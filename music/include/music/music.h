// The background music player: an HSC tracker module played on the AdLib
// (OPL2) card at port 388h from the BIOS timer tick (INT 1Ch, 18.2 Hz).
// One module plays at a time; it repeats until stopped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace music {

// The player's start-up: writes a line naming the player when the last
// command-line parameter is "/#".
void StartUpPlayer();

// Plays the module image in memory (which must stay there while it plays):
// finds the card, sets it up, hooks the timer tick and returns at once. A
// playing tune is stopped first. Without a card, or when the size cannot be
// a module, nothing plays.
void PlayMusic(const uint8_t* module, size_t size);
// Plays the module LoadMusic loaded; nothing when none is loaded.
void PlayMusic();

// Starts a fade-out: the volume drops one step a tick, silent after 63
// ticks. Nothing when no tune plays.
void FadeMusic();

// Silences the card and gives the timer tick back to the handler it had
// before PlayMusic. Nothing when no tune plays.
void StopMusic();

// Reads a whole module file into one heap block of its size. False, loading
// nothing, when the file cannot be opened, cannot be a module by its size,
// cannot be read, or no heap block is large enough. A module loaded before
// is released first.
bool LoadMusic(std::string_view file_name);
// Releases the loaded module, stopping it first if it plays.
void FreeMusic();

// The line StartUpPlayer writes.
inline constexpr std::string_view kBanner = "KRL HSC player v1.0 - AdLib music";

}  // namespace music
