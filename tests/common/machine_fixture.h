// Starts a headless machine for one test and ends it afterwards, for tests
// that call pc or a program's routines directly, with the text screen's
// cells at hand.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "pc/start/boot.h"
#include "pc/video/render.h"

class MachineTest : public ::testing::Test {
 protected:
  void Boot(const std::string& keys = "", int start_time_s = 12 * 3600,
            const std::string& opl_log = "") {
    pc::Settings s;
    s.keys = keys;
    s.start_time_s = start_time_s;
    s.opl_log_path = opl_log;
    Boot(s);
  }
  void Boot(pc::Settings s) {
    std::string error;
    ASSERT_TRUE(pc::Boot(s, error)) << error;
    booted_ = true;
  }
  void TearDown() override {
    if (booted_) pc::Shutdown();
  }
  // The cell at 1-based (x, y).
  static uint8_t Char(int x, int y) { return pc::TextBuffer()[((y - 1) * 80 + x - 1) * 2]; }
  static uint8_t Attr(int x, int y) { return pc::TextBuffer()[((y - 1) * 80 + x - 1) * 2 + 1]; }
  static std::string Row(int y, int from = 1, int to = 80) {
    std::string s;
    for (int x = from; x <= to; ++x) s += static_cast<char>(Char(x, y));
    return s;
  }
  bool booted_ = false;
};
