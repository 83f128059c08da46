// The VGA's display taken into a frame (pc/video/render.h draws it).
#pragma once
#include "pc/video/render.h"

namespace pc {

// Takes the machine's display as it is now into the frame, picture not drawn.
void CaptureFrame(Frame& frame);
// The frame being scanned out as the beam shows it, picture not drawn: as
// CaptureFrame, but in a frame during which the mode was set, the old
// mode's picture down to the line the set began on and black below (set
// in the retrace, the whole frame in the old mode).
void CaptureScannedFrame(Frame& frame);
// Captures the display and draws it into frame.rgb.
void RenderFrame(Frame& frame);

}  // namespace pc
