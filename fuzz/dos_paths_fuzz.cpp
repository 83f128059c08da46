// The DOS path resolver behind every file service, over a small tree of
// drives C: and D: with a link that leads out of C: and one that stays in.
// Each input is up to eight operations, NUL-separated: a byte picking the
// service, then the DOS path (or COPY's arguments). Whatever the paths, no
// host path named lies outside the drives' folders, and nothing outside
// them is made, changed or removed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "pc/dos.h"
#include "pc/start/boot.h"

namespace fs = std::filesystem;
using namespace pc::dos;

namespace {

const fs::path& Top() { return krlfuzz::ScratchFolder(); }

void MakeTree() {
  fs::remove_all(Top() / "c");
  fs::remove_all(Top() / "d");
  fs::remove_all(Top() / "outside");
  fs::create_directories(Top() / "c" / "Kit" / "Sub");
  fs::create_directories(Top() / "d" / "Data");
  fs::create_directories(Top() / "outside");
  krlfuzz::WriteFile(Top() / "c" / "Kit" / "Readme.TXT", "read me\r\n");
  krlfuzz::WriteFile(Top() / "outside" / "secret", "kept");
  fs::create_directory_symlink("../../outside", Top() / "c" / "Kit" / "up");
  fs::create_directory_symlink("Sub", Top() / "c" / "Kit" / "in");
  fs::create_symlink("../../outside/secret", Top() / "c" / "Kit" / "secret.lnk");
}

// An entry that is there must resolve (links followed) into a drive's
// folder; for one not there yet, the folder that would hold it.
bool Inside(const std::string& host) {
  std::error_code ec;
  const fs::path probe = fs::exists(host, ec) ? fs::canonical(host, ec)
                                              : fs::weakly_canonical(fs::path(host).parent_path(), ec);
  if (ec) return false;
  for (const char* drive : {"c", "d"}) {
    const fs::path root = fs::canonical(Top() / drive);
    const auto [end, _] = std::mismatch(root.begin(), root.end(), probe.begin(), probe.end());
    if (end == root.end()) return true;
  }
  return false;
}

void CheckOutsideUntouched() {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(Top() / "outside")) entries.push_back(entry.path());
  if (entries.size() != 1 || entries[0].filename() != "secret") std::abort();
  std::ifstream in(Top() / "outside" / "secret");
  std::string text;
  std::getline(in, text);
  if (text != "kept") std::abort();
}

}  // namespace

// DOS's tables are a machine's: one headless machine for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pc::Settings settings;
  settings.start_time_s = 12 * 3600;
  std::string error;
  if (!pc::Boot(settings, error)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeTree();
  Config config;
  config.drive_folder['C' - 'A'] = (Top() / "c").string();
  config.drive_folder['D' - 'A'] = (Top() / "d").string();
  config.host_cwd = (Top() / "c" / "Kit").string();
  config.program_name = "fuzz";
  Reset(config);

  for (const std::string& part : krlfuzz::SplitAtNul(data, size, 8)) {
    if (part.empty()) continue;
    const uint8_t op = static_cast<uint8_t>(part[0]) % 10;
    const std::string path = part.substr(1);
    uint16_t handle = 0;
    uint16_t done = 0;
    switch (op) {
      case 0:
        if (Open(path, Access::kRead, handle) == kOk) Close(handle);
        break;
      case 1:
        if (Open(path, Access::kReadWrite, handle) == kOk) {
          Write(handle, "x", 1, done);
          Close(handle);
        }
        break;
      case 2:
        if (Create(path, handle) == kOk) {
          Write(handle, "new", 3, done);
          Close(handle);
        }
        break;
      case 3:
        if (ExtendedOpen(path, Access::kReadWrite, Share::kDenyAll, kIfExistsOpen | kIfMissingCreate,
                         handle) == kOk) {
          Close(handle);
        }
        break;
      case 4:
        ChangeDir(path);
        break;
      case 5:
        Erase(path);
        break;
      case 6:
        FileExists(path);
        break;
      case 7:
        break;  // only the host path below
      case 8:
        Exec("C:\\COMMAND.COM", "/c copy " + path);
        break;
      case 9:
        SelectDrive(path.empty() ? 0 : static_cast<uint8_t>(path[0]) % 26);
        break;
    }
    std::string host;
    if (HostPath(path, host) == kOk && !Inside(host)) std::abort();
    const std::string current = CurrentDir();
    if (current.size() < 3 || current[1] != ':' || current[2] != '\\') std::abort();
    CheckOutsideUntouched();
  }
  Reset(Config{});
  return 0;
}
