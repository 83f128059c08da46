// hsccompose SCORE OUT.hsc [--cpp OUT.cpp ARRAY [SIZE_NAME]]
//
// Compiles a score into an HSC module file and, with --cpp, into a C++
// source that defines the module as the array music::tunes::ARRAY (and the
// constant SIZE_NAME holding its size).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hsccompose/score.h"
#include "tools/usage.h"

namespace {

bool ReadText(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

bool WriteModule(const char* path, const std::vector<uint8_t>& module) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(module.data(), 1, module.size(), f) == module.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteSource(const char* path, const char* score_path, const std::vector<uint8_t>& module,
                 const std::string& array, const std::string& size_name) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "// Made by hsccompose from %s; edit the score, not this file.\n", score_path);
  std::fprintf(f, "#include \"music/tunes.h\"\n\nnamespace music::tunes {\n\n");
  std::fprintf(f, "const uint8_t %s[%zu] = {", array.c_str(), module.size());
  for (size_t i = 0; i < module.size(); ++i)
    std::fprintf(f, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", module[i]);
  std::fprintf(f, "\n};\n");
  if (!size_name.empty()) std::fprintf(f, "const size_t %s = sizeof %s;\n", size_name.c_str(), array.c_str());
  std::fprintf(f, "\n}  // namespace music::tunes\n");
  return std::fclose(f) == 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: hsccompose SCORE OUT.hsc [--cpp OUT.cpp ARRAY [SIZE_NAME]]\n"
    "Compiles a score into an HSC module and, with --cpp, into a C++ source that\n"
    "defines it as the array music::tunes::ARRAY (and SIZE_NAME, its size).\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  bool cpp = argc >= 6 && std::string(argv[3]) == "--cpp";
  if (!(argc == 3 || (cpp && argc <= 7))) return krltool::BadUsage(kUsage);
  std::string score;
  if (!ReadText(argv[1], score)) {
    std::fprintf(stderr, "hsccompose: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> module;
  std::string error;
  if (!hsccompose::CompileScore(score, module, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!WriteModule(argv[2], module)) {
    std::fprintf(stderr, "hsccompose: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (cpp && !WriteSource(argv[4], argv[1], module, argv[5], argc == 7 ? argv[6] : "")) {
    std::fprintf(stderr, "hsccompose: cannot write %s: %s\n", argv[4], std::strerror(errno));
    return 1;
  }
  return 0;
}
