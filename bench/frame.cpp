// The cost of presenting one frame of mode 13h, in its parts: capturing the
// display (CaptureFrame), finding the rows that changed since the last frame
// (ChangedRows; and the parts of rows a palette change shows in), and
// drawing it through the DAC into 32-bit pixels at the window's usual scale
// of 2 (the whole picture, and half of its rows), next
// to the 24-bit picture the headless dumps are drawn as (RenderFrame); a
// text frame with and without its picture; and a text screen drawn as the
// window draws it.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/devices/capture.h"
#include "pc/host/hosts.h"
#include "pc/machine/machine.h"
#include "pc/pc.h"
#include "pc/video/render.h"

namespace {

struct Graphics {
  Graphics() {
    pc::Settings s;
    s.host = pc::HostKind::kHeadless;
    s.start_time_s = 0;
    std::string error;
    host = pc::host::CreateHeadless(s, error, /*own_signals=*/false);
    machine = pc::CreateMachine(s, std::move(host));
    pc::bios::SetVideoMode(0x13);
    uint8_t* fb = pc::FrameBuffer();
    for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
  }
  ~Graphics() { pc::DestroyMachine(std::move(machine)); }
  std::unique_ptr<pc::host::Host> host;
  std::unique_ptr<pc::Machine> machine;
};

void Capture(benchmark::State& state) {
  Graphics g;
  pc::Frame f;
  for (auto _ : state) {
    pc::CaptureFrame(f);
    benchmark::DoNotOptimize(f.screen.data());
  }
}
BENCHMARK(Capture);

void Changed(benchmark::State& state) {
  Graphics g;
  pc::Frame a, b;
  pc::CaptureFrame(a);
  pc::FrameBuffer()[100 * 320] ^= 1;
  pc::CaptureFrame(b);
  int first, end;
  for (auto _ : state) {
    pc::ChangedRows(a, b, first, end);
    benchmark::DoNotOptimize(first);
  }
}
BENCHMARK(Changed);

// A blink as the role menu makes it: a quarter of the picture (a tile) in
// 32 entries of the DAC, which the next frame changes.
void ChangedPalette(benchmark::State& state) {
  Graphics g;
  uint8_t* fb = pc::FrameBuffer();
  for (int i = 0; i < 64000; ++i) {
    int x = i % 320, y = i / 320;
    fb[i] = x < 160 && y < 100 ? static_cast<uint8_t>(32 + (x ^ y) % 32) : static_cast<uint8_t>(x % 2 * 100);
  }
  pc::Frame a, b;
  pc::CaptureFrame(a);
  a.changes.clear();  // (the palette the mode set made while the frame was scanned)
  b = a;
  for (int e = 32; e < 64; ++e) b.top_dac[e * 3] ^= 1;
  std::vector<pc::RowSpan> spans;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::ChangedSpans(a, b, spans));
  }
}
BENCHMARK(ChangedPalette);

void DrawScale2(benchmark::State& state) {
  Graphics g;
  pc::Frame f;
  pc::CaptureFrame(f);
  std::vector<uint32_t> pixels(640 * 400);
  int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    pc::DrawFrame(f, pixels.data(), 640 * 4, pc::PixelFormat32{}, 2, 0, rows);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(DrawScale2)->Arg(200)->Arg(100);

void RenderRgb(benchmark::State& state) {
  Graphics g;
  pc::Frame f;
  for (auto _ : state) {
    pc::RenderFrame(f);
    benchmark::DoNotOptimize(f.rgb.data());
  }
}
BENCHMARK(RenderRgb);

// A text-mode frame as the terminal takes it (the cells captured, 0) and
// as every frame was before, with the 720 x 400 picture drawn too (1).
void TextFrame(benchmark::State& state) {
  Graphics g;
  pc::bios::SetVideoMode(3);
  pc::Frame f;
  for (auto _ : state) {
    pc::CaptureFrame(f);
    if (state.range(0)) pc::DrawPicture(f);
    benchmark::DoNotOptimize(f.cells.data());
  }
}
BENCHMARK(TextFrame)->Arg(0)->Arg(1);

// A text screen full of characters in all colours drawn as the window draws
// it: 32-bit pixels at its own size.
void DrawText(benchmark::State& state) {
  Graphics g;
  pc::bios::SetVideoMode(3);
  uint8_t* cells = pc::TextBuffer();
  for (int i = 0; i < 2000; ++i) {
    cells[2 * i] = static_cast<uint8_t>(33 + i % 90);
    cells[2 * i + 1] = static_cast<uint8_t>(i % 128);
  }
  pc::Frame f;
  pc::CaptureFrame(f);
  std::vector<uint32_t> pixels(720 * 400);
  for (auto _ : state) {
    pc::DrawFrame(f, pixels.data(), 720 * 4, pc::PixelFormat32{}, 1, 0, 400);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(DrawText);

}  // namespace

BENCHMARK_MAIN();
