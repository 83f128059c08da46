// The INT 33h mouse driver. Services used: 0 reset (AX=FFFFh when
// installed, BX buttons), 3 position and buttons (BX buttons, CX x, DX y),
// 7 horizontal range (CX min, DX max), 8 vertical range. Without a driver
// the vector at 0000h:00CCh points at an IRET (CFh) in the BIOS, and the
// services change no register.
#pragma once
#include <cstdint>

namespace pc::mouse {

// Hosts: the pointer moved to (x, y) in driver coordinates / buttons changed.
void MoveTo(int x, int y);
void SetButtons(uint16_t buttons);
// Hosts: the driver's current range, to map a window position into it.
void Range(int& min_x, int& max_x, int& min_y, int& max_y);

}  // namespace pc::mouse
