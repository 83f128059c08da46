// appgen, the membership application generator: the program-wide state and
// the routines of its screens. The run goes start-up, intro, role menu,
// questionnaire, application file, end screen; every end erases the music
// file and stops the music first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "vgakit/vgakit.h"

namespace appgen {

// ---- program flow (program.cpp) --------------------------------------------
// The BIOS day tick count at 0040h:006Ch, 18.2 ticks a second.
uint32_t BiosTicks();
// Ticks from `since` to `now` on the day counter: a count that has passed
// midnight (restarting at 0) still gives the ticks that went by.
uint32_t ElapsedTicks(uint32_t since, uint32_t now);

// The intro's black and white-fade buffer, then the questionnaire's colour
// wheel.
extern uint8_t WorkPalette[kPaletteBytes];
// 10 * sin(i degrees), nearest integer, i = 0..359.
extern int16_t WaveTable[360];
void BuildWaveTable();
// The off-screen surface of the role menu and the questionnaire.
extern VirtualScreen Screen;

void Main();
void ShowIntro();
void ShowEndScreen();

// ---- resources (resources.cpp) ---------------------------------------------
inline constexpr const char* kMusicFileName = "KRL97GEN.HSC";
// The four label sprites (1..4) of the role menu, bound to the label files.
extern Sprite MenuLabel[5];
// Where the role menu's palette lies: right after the fourth label file.
extern const uint8_t* MenuPaletteData;
void BindMenuSprites();
// Writes the music module to KRL97GEN.HSC (or finds it there, written by
// another run in the same folder) and puts DeleteMusicFile into the exit
// chain.
void WriteMusicFile();
// Exit procedure: stops the music, erases KRL97GEN.HSC unless another run
// still uses it, hands on.
void DeleteMusicFile();

// ---- role menu (rolemenu.cpp) ----------------------------------------------
// Index 1..4: Artist, Coder, Modder, Other.
extern bool RoleEnabled[5];
extern int16_t SinTable256[256];
extern int16_t CosTable256[256];
extern int16_t RowSinTable[256];
extern int16_t RowCosTable[256];
// 256 x 256 texels, byte row * 256 + column.
extern uint8_t* Texture;
// 160 x 100, what DrawRotoZoom renders.
extern Sprite TileBuffer;
void BuildRotationTables();
void DrawRotoZoom(uint16_t centre_u, uint16_t centre_v, uint16_t zoom, uint8_t angle);
// The tile an arrow key (or its character) selects from `cursor`; other keys
// leave it.
int NextMenuCursor(int cursor, uint8_t key);
void RoleMenu(VirtualScreen screen);

// ---- questionnaire (questionnaire.cpp) -------------------------------------
// Section 0..4: entry 0 the title, 1..6 the labels.
extern const std::string_view QuestionTable[5][7];
// Section 0..4, answer 1..6 (entry 0 unused).
extern std::string AnswerTable[5][7];
inline constexpr std::string_view kHiddenWord = "plumvane";
inline constexpr size_t kMaxAnswer = 255;
extern int FormStep;
extern int CurrentSection;
extern std::string CurrentAnswer;
extern int16_t AnswerStartX, AnswerX, AnswerY;
extern uint32_t LastEventTick;
extern bool QuickExit;
extern int WavePhase;
extern int ColourPhase;
extern int FadeCount;
// One key code of an answer being typed (FormStep 2..12).
void EditAnswer(uint8_t key, uint32_t now);
// Runs the forms until the closing fade is over.
void RunQuestionnaire();

// ---- application file (appfile.cpp) ----------------------------------------
extern std::string ApplicationFileName;
// The file name an alias gives, ".APP" included.
std::string MakeApplicationFileName(std::string_view alias);
void WriteApplicationFile();

// ---- crash trap (crashtrap.cpp) --------------------------------------------
void InstallCrashTrap();
void CrashTrap();

// ---- parameters, joke screen and game (params.cpp) ------------------------
void CheckParameters();
void InitAnvilGame();
void AnvilGame();

// The key of a frame: every key code waiting is read and the last one kept;
// 0 when none is waiting. An extended key gives 0 and then its scan code.
uint8_t KeyOfFrame();

}  // namespace appgen
