// Scores: the readable source of the kit's tunes, compiled into HSC modules.
//
// A score is lines of text; ";" starts a comment. Directives:
//
//   size 7348               the module's size in bytes: zero bytes pad the
//                           patterns up to it (without it the module ends
//                           after the last pattern)
//   instrument N NAME       instrument N (0-127), called @NAME in patterns;
//                           the lines after it set its registers, as the chip
//                           takes them:
//     modulator FIELDS      the modulator's 20h, 40h, 60h, 80h, E0h registers
//     carrier FIELDS        the carrier's
//       FIELDS: am vib eg ksr (flags of 20h), mult=0-15, ksl=0-3, tl=0-63,
//               ar=0-15 dr=0-15 sl=0-15 rr=0-15, wave=0-3
//     feedback F            C0h feedback, 0-7
//     connection fm|add     C0h bit 0: modulator into carrier, or both heard
//     tune T                fine tune 0-15, added to every note's F-number
//   order ENTRIES           the order list: pattern numbers, "jump N" (go to
//                           position N) and "end" (start over); unset
//                           positions are "end"
//   pattern N               pattern N (0-49); rows follow, one a line:
//     RR CELL|CELL|...      row RR (0-63) and up to nine cells, channel 0
//                           first; rows not given are empty
//       CELL: NOTE [EFFECT] NOTE is C-4, C#4 ... B-7 (name and block), "..."
//             (none), "off" (key off) or @NAME (instrument change); EFFECT
//             is two hex digits or ".." (none)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hsccompose {

// Compiles a score into module bytes. False with "line N: what" in `error`.
bool CompileScore(std::string_view score, std::vector<uint8_t>& module, std::string& error);

// Checks a module for a program that plays it: a size the player takes, and
// every order entry a pattern the module holds, a jump or the end. With
// `size` (not 0) the program's tune has that many bytes: a smaller module
// is padded with zero bytes (empty patterns), a larger one refused. False
// with the reason in `error`. Used on a tracker's .hsc standing in for a
// score, and on what a score makes.
bool FitModule(std::vector<uint8_t>& module, size_t size, std::string& error);

}  // namespace hsccompose
