// A headless machine for one test, with drive C: in a folder of the test's
// own, and small helpers for surfaces.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "pc/pc.h"
#include "pc/start/boot.h"

class AppgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KRLPC_DRIVE_C", dir_.path().c_str(), 1);
    pc::Settings s;
    s.start_time_s = 12 * 3600;
    std::string error;
    ASSERT_TRUE(pc::Boot(s, error)) << error;
    booted_ = true;
  }
  void TearDown() override {
    if (booted_) pc::Shutdown();
    unsetenv("KRLPC_DRIVE_C");
  }
  krltest::TempDir dir_;
  bool booted_ = false;
};

// A 320 x 200 surface of the test's own.
struct TestSurface {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(64000, 0);
  uint8_t* data() { return bytes.data(); }
  uint8_t at(int x, int y) const { return bytes[y * 320 + x]; }
};
