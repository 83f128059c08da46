// The settings table: every row read at each end of what it takes and just
// past it, its default the one Settings starts with, and the README's
// table telling of the same rows (the manual pages' are the install's
// tests').
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/machine/settings.h"
#include "tests/common/run_program.h"

namespace pc {
namespace {

using krltest::TempDir;

// The row's field in `s`: a text field as itself, any other as a number.
std::string Shown(const SettingRow& row, const Settings& s) {
  return std::visit(
      [&](auto field) {
        using T = std::remove_cvref_t<decltype(s.*field)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return s.*field;
        } else {
          char text[32];
          std::snprintf(text, sizeof text, "%.17g", static_cast<double>(s.*field));
          return std::string(text);
        }
      },
      row.field);
}

std::string Number(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

struct Read {
  bool ok;
  std::string shown;  // the field afterwards
  std::string error;
};

Read ReadValue(const SettingRow& row, const std::string& value) {
  Settings s;
  std::string error;
  const bool ok = ReadSetting(row, value.c_str(), s, error);
  return {ok, Shown(row, s), error};
}

class SettingRowTest : public testing::TestWithParam<SettingRow> {};

// What each kind of row takes, up to each end, and what it refuses just
// past them: `taken` maps a value to the field it leaves.
TEST_P(SettingRowTest, TakesEveryValueInItsRangeAndRefusesThePastIt) {
  const SettingRow& row = GetParam();
  TempDir dir;
  std::map<std::string, std::string> taken;
  std::vector<std::string> refused;
  switch (row.kind) {
    case SettingKind::kChoice:
      ASSERT_FALSE(row.choices.empty());
      for (const SettingChoice& c : row.choices) taken[c.name] = Number(c.value);
      refused = {"bogus", std::string(row.choices[0].name) + " ",
                 " " + std::string(row.choices[0].name), std::string(row.choices[0].name).substr(1)};
      break;
    case SettingKind::kInteger:
      taken = {{Number(row.min), Number(row.min)}, {Number(row.max), Number(row.max)}};
      refused = {Number(row.min - 1), Number(row.max + 1), Number(row.min) + ".5", "",
                 Number(row.max) + "x", "99999999999999999999999"};
      break;
    case SettingKind::kSeconds:
      taken = {{Number(row.min), Number(row.min)}, {Number(row.max), Number(row.max)}};
      refused = {Number(std::nextafter(row.min, 0.0)), Number(std::nextafter(row.max, 1e300)),
                 "nan", "inf", "1e300", Number(row.min) + "s"};
      break;
    case SettingKind::kTimeOfDay:
      taken = {{"00:00:00", "0"}, {"23:59:59", "86399"}, {"12:30:05", "45005"}};
      refused = {"24:00:00", "23:60:00", "23:59:60", "-1:00:00", "12:00", "12:00:00x"};
      break;
    case SettingKind::kKeyScript: {
      const std::string longest((1 << 20), ' ');
      krltest::WriteFile(dir / "longest.keys", longest);
      krltest::WriteFile(dir / "long.keys", longest + " ");
      taken = {{"Enter \"a\"", "Enter \"a\""}, {"@" + (dir / "longest.keys").string(), longest}};
      refused = {"@" + (dir / "long.keys").string(), "@" + dir.path().string(),
                 "@" + (dir / "none.keys").string()};
      break;
    }
    case SettingKind::kFolder:
      krltest::WriteFile(dir / "file", "");
      taken = {{dir.path().string(), dir.path().string()},
               {(dir / "new").string(), (dir / "new").string()}};
      refused = {(dir / "file").string(), (dir / "no" / "such").string()};
      break;
    case SettingKind::kFile:
      krltest::WriteFile(dir / "file", "");
      taken = {{(dir / "file").string(), (dir / "file").string()},
               {(dir / "new").string(), (dir / "new").string()}};
      refused = {dir.path().string(), (dir / "file" / "under").string(),
                 (dir / "no" / "such").string()};
      break;
    case SettingKind::kCapture:
      taken = {{(dir / "c.png").string(), (dir / "c.png").string()}};
      refused = {(dir / "c.txt").string(), (dir / "c").string()};
      break;
  }
  for (const auto& [value, shown] : taken) {
    const Read r = ReadValue(row, value);
    EXPECT_TRUE(r.ok) << row.name << "=" << value << ": " << r.error;
    EXPECT_EQ(r.shown, shown) << row.name << "=" << value;
  }
  for (const std::string& value : refused) {
    if (value.empty()) continue;  // an empty value is an unset one
    const Read r = ReadValue(row, value);
    EXPECT_FALSE(r.ok) << row.name << "=" << value;
    EXPECT_NE(r.error.find("KRLPC_"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// A row's default reads to the field Settings starts with; a row without
// one starts outside anything a value reads to.
TEST_P(SettingRowTest, DefaultIsTheOneARunStartsWith) {
  const SettingRow& row = GetParam();
  const std::string start = Shown(row, Settings{});
  if (row.default_value) {
    const Read r = ReadValue(row, row.default_value);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.shown, start) << row.name;
    return;
  }
  switch (row.kind) {
    case SettingKind::kChoice:
      for (const SettingChoice& c : row.choices) EXPECT_NE(Number(c.value), start) << row.name;
      break;
    case SettingKind::kTimeOfDay: EXPECT_EQ(start, "-1") << row.name; break;
    default: EXPECT_EQ(start, "") << row.name; break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingRowTest, testing::ValuesIn(SettingRows()),
                         [](const testing::TestParamInfo<SettingRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(Settings, NamesAreKnownDrivesIncluded) {
  for (const SettingRow& row : SettingRows()) EXPECT_TRUE(KnownSetting(row.name)) << row.name;
  EXPECT_TRUE(KnownSetting("KRLPC_DRIVE_A"));
  EXPECT_TRUE(KnownSetting("KRLPC_DRIVE_Z"));
  for (const char* name : {"KRLPC_DRIVE_", "KRLPC_DRIVE_CC", "KRLPC_DRIVE_c", "KRLPC_SOUNDS",
                           "KRLPC_", "krlpc_sound"}) {
    EXPECT_FALSE(KnownSetting(name)) << name;
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's table of settings: a line a row, `| name | values | default |`.
std::map<std::string, std::vector<std::string>> ReadmeTable() {
  std::map<std::string, std::vector<std::string>> table;
  std::istringstream readme(ReadText(KRL_SOURCE_DIR "/README.md"));
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| `KRLPC_", 0) != 0) continue;
    std::vector<std::string> cells;
    for (size_t at = 1; at < line.size();) {
      const size_t bar = line.find(" |", at);
      if (bar == std::string::npos) break;
      std::string cell = line.substr(at, bar - at);
      cell.erase(0, cell.find_first_not_of(' '));
      cells.push_back(cell);
      at = bar + 2;
    }
    const std::string name = cells.empty() ? "" : cells[0].substr(1, cells[0].find('`', 1) - 1);
    table[name] = cells;
  }
  return table;
}

TEST(Settings, TheReadmeTableTellsOfEveryRow) {
  auto table = ReadmeTable();
  ASSERT_TRUE(table.count("KRLPC_DRIVE_A")) << "the drives' line";
  table.erase("KRLPC_DRIVE_A");
  std::set<std::string> rows;
  for (const SettingRow& row : SettingRows()) {
    rows.insert(row.name);
    ASSERT_TRUE(table.count(row.name)) << row.name << " is not in the README's table";
    const std::vector<std::string>& cells = table[row.name];
    ASSERT_EQ(cells.size(), 3u) << row.name;
    const std::string& values = cells[1];
    std::string shown_default = cells[2];
    std::erase(shown_default, '`');
    for (const SettingChoice& c : row.choices) {
      EXPECT_NE(values.find("`" + std::string(c.name) + "`"), std::string::npos)
          << row.name << ": " << c.name;
    }
    if (row.kind == SettingKind::kInteger || row.kind == SettingKind::kSeconds) {
      for (double bound : {row.min, row.max}) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", bound);
        EXPECT_NE(values.find(text), std::string::npos) << row.name << ": " << text;
      }
    }
    if (row.default_value) {
      EXPECT_EQ(shown_default, row.default_value) << row.name;
    }
    // A setting for some hosts only says which.
    if (row.hosts != kForEveryHost) {
      const std::pair<unsigned, const char*> hosts[] = {
          {kForWindow, "window"}, {kForTerminal, "terminal"}, {kForHeadless, "headless"}};
      for (const auto& [host, word] : hosts) {
        EXPECT_EQ(values.find(word) != std::string::npos, (row.hosts & host) != 0)
            << row.name << ": " << word << " in \"" << values << "\"";
      }
    }
  }
  for (const auto& [name, cells] : table) {
    EXPECT_TRUE(rows.count(name)) << name << " is in the README but no setting";
  }
}

}  // namespace
}  // namespace pc
