// The questionnaire: the general section and each chosen role's section,
// asked one at a time on the waving intro picture. Titles, labels and typed
// characters fly in as zooming letters in colour-cycling text colours; the
// time-outs follow the BIOS tick count, the animation the display refresh.
#include <string>

#include "appgen.h"
#include "display.h"
#include "res/resources.h"
#include "vgakit/movetext.h"
#include "music/music.h"
#include "pc/console.h"
#include "pc/memory.h"
#include "pc/runtime.h"

namespace appgen {

const std::string_view QuestionTable[5][7] = {
    {"General Questions", "alias         :", "real name     :", "birth date    :",
     "location      :", "home phone    :", "email address :"},
    {"Artist's Questions", "artistic style  :", "experience      :", "current affils  :",
     "past affils     :", "logos per month :", "time per logo   :"},
    {"Coder Questions", "languages       :", "video modes     :", "doors (y/n)     :",
     "experience      :", "currents affils :", "past affils     :"},
    {"Modder Questions", "bbs software        :", "experience          :",
     "current affils      :", "past affils         :", "mods per month      :",
     "do your own artwork :"},
    {"Other: You got 6 lines here", "1 :", "2 :", "3 :", "4 :", "5 :", "6 :"},
};

std::string AnswerTable[5][7];
int FormStep = 0;
int CurrentSection = 0;
std::string CurrentAnswer;
int16_t AnswerStartX = 0;
int16_t AnswerX = 0;
int16_t AnswerY = 0;
uint32_t LastEventTick = 0;
bool QuickExit = false;
int WavePhase = 0;
int ColourPhase = 0;
int FadeCount = 0;

namespace {

constexpr int kPictureWidth = 360;
constexpr int kPictureColumn = 20;
constexpr uint8_t kTextColour = 240;
constexpr uint8_t kAnswerScale = 12;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr int kHiddenWordExitCode = 500;

// Row r of both pictures shifted sideways by the wave: one period every 72
// rows, moving up a row a frame. Only columns 10..349 ever show.
void DrawWavingBackground() {
  uint8_t* out = Screen.Buffer;
  for (int r = 0; r < 100; ++r) {
    int top = kPictureColumn + WaveTable[(5 * (r + WavePhase)) % 360];
    int bottom = kPictureColumn + WaveTable[(5 * (r + 100 + WavePhase)) % 360];
    CopyBlock32(IntroPictureTop + r * kPictureWidth + top, out + r * kScreenWidth, kScreenWidth);
    CopyBlock32(IntroPictureBottom + r * kPictureWidth + bottom, out + (100 + r) * kScreenWidth,
                kScreenWidth);
  }
}

// The next section asked after CurrentSection; 5 when none is left.
void NextSection() {
  do {
    ++CurrentSection;
  } while (CurrentSection < 5 && !RoleEnabled[CurrentSection]);
}

// The closing fade: picture colours one step darker, the text colours on
// from the wheel as CycleTextColours would load them for the last frame.
void FadeStep(int phase) {
  for (int i = 0; i < 240 * 3; ++i) {
    if (IntroPalette[i] > 0) --IntroPalette[i];
  }
  for (int k = 0; k < 16; ++k) {
    for (int c = 0; c < 3; ++c) IntroPalette[3 * (240 + k) + c] = WorkPalette[3 * (phase + k) + c];
  }
}

void DoFormStep(uint32_t now) {
  const uint32_t elapsed = ElapsedTicks(LastEventTick, now);
  switch (FormStep) {
    case 0:
      if (elapsed > 18) {
        ResetMovingTexts();
        AddZoomLetters(QuestionTable[CurrentSection][0], 1, 1, kTextColour);
        LastEventTick = now;
        FormStep = 1;
        AnswerY = 8;
      }
      break;
    case 1: case 3: case 5: case 7: case 9: case 11:
      if (elapsed > 6) {
        ++FormStep;
        const std::string_view label = QuestionTable[CurrentSection][FormStep / 2];
        AddZoomLetters(label, 1, AnswerY, kTextColour);
        LastEventTick = now;
        CurrentAnswer.clear();
        AnswerStartX = static_cast<int16_t>(8 * (label.size() + 1));
        AnswerX = AnswerStartX;
      }
      break;
    case 2: case 4: case 6: case 8: case 10: case 12:
      EditAnswer(KeyOfFrame(), now);
      break;
    case 13:
      if (elapsed > 20) {
        ResetMovingTexts();
        NextSection();
        if (CurrentSection == 5) {
          if (QuickExit) {
            AddZoomLetters("QuickExit selected", 1, 1, kTextColour);
          } else {
            AddZoomLetters("Press ESC to quit", 1, 190, kTextColour);
          }
          FormStep = 14;
        } else {
          FormStep = 0;
        }
      }
      break;
    case 14:
      if (KeyOfFrame() == kEsc) {
        FormStep = 15;
        music::FadeMusic();
        FadeCount = 0;
      }
      break;
    case 15:
      FadeStep(ColourPhase);
      if (++FadeCount == 64) FormStep = 16;
      break;
    default:
      break;
  }
}

}  // namespace

void EditAnswer(uint8_t key, uint32_t now) {
  if (key >= 28 && key <= 127) {
    // An answer holds 255 characters: a key past that is refused with a
    // beep, and neither shown nor stored, so what shows is what is kept.
    if (CurrentAnswer.size() >= kMaxAnswer) {
      pc::console::Beep();
      return;
    }
    CurrentAnswer += static_cast<char>(key);
    AddMovingText(std::string(1, static_cast<char>(key)), AnswerX, AnswerY, kTextColour,
                  kAnswerScale);
    AnswerX = static_cast<int16_t>(AnswerX + 8);
    if (AnswerX == kScreenWidth) {
      AnswerX = AnswerStartX;
      AnswerY = static_cast<int16_t>(AnswerY + 8);
    }
    if (CurrentAnswer == kHiddenWord) {
      music::StopMusic();
      music::FreeMusic();
      pc::rt::Halt(kHiddenWordExitCode);
    }
  } else if (key == kBackspace) {
    if (!CurrentAnswer.empty()) {
      AnswerX = static_cast<int16_t>(AnswerX - 8);
      if (AnswerX < AnswerStartX) {
        AnswerX = kScreenWidth - 8;
        AnswerY = static_cast<int16_t>(AnswerY - 8);
      }
      CurrentAnswer.pop_back();
      DropLastMovingText();
    }
  } else if (key == kEnter) {
    AnswerTable[CurrentSection][FormStep / 2] = CurrentAnswer;
    LastEventTick = now;
    ++FormStep;
    AnswerY = static_cast<int16_t>(AnswerY + 8);
  } else if (key == kEsc) {
    CurrentSection = 4;
    FormStep = 13;
    QuickExit = true;
  }
}

void RunQuestionnaire() {
  FormStep = 0;
  CurrentSection = 0;
  QuickExit = false;
  WavePhase = 0;
  ColourPhase = 0;
  LastEventTick = BiosTicks();
  while (FormStep != 16) {
    WavePhase = (WavePhase + 1) % 360;
    DrawWavingBackground();
    // One reading of the tick count a frame serves the time-outs and the
    // colour phase alike.
    const uint32_t now = BiosTicks();
    DoFormStep(now);
    StepMovingTexts();
    DrawMovingTexts();
    ColourPhase = static_cast<int>(now % 190);
    WaitRetraceStart();
    if (FormStep == 15) {
      SetPalette(IntroPalette);
    } else {
      CycleTextColours(ColourPhase);
    }
    CopySurface(Screen.Buffer, pc::FrameBuffer());
  }
}

}  // namespace appgen
