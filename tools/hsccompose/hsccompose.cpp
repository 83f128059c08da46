// hsccompose SCORE|MODULE.hsc OUT.hsc [--size N] [--cpp OUT.cpp ARRAY [SIZE_NAME]]
//
// Compiles a score into an HSC module file and, with --cpp, into a C++
// source that defines the module as the array music::tunes::ARRAY (and the
// constant SIZE_NAME holding its size). An input ending in .hsc is a module
// made with the tracker, taken in place of a score. --size N: the program's
// tune has N bytes; a module smaller is padded with empty patterns, a larger
// one refused.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hsccompose/score.h"
#include "tools/byte_array.h"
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
  std::fprintf(f, "// Made by hsccompose from %s; edit that, not this file.\n", score_path);
  std::fprintf(f, "#include \"music/tunes.h\"\n\nnamespace music::tunes {\n\n");
  const std::string declaration =
      "const uint8_t " + array + "[" + std::to_string(module.size()) + "]";
  std::fputs(krltool::ByteArray(declaration, module.data(), module.size()).c_str(), f);
  if (!size_name.empty()) std::fprintf(f, "const size_t %s = sizeof %s;\n", size_name.c_str(), array.c_str());
  std::fprintf(f, "\n}  // namespace music::tunes\n");
  return std::fclose(f) == 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: hsccompose SCORE|MODULE.hsc OUT.hsc [--size N] [--cpp OUT.cpp ARRAY [SIZE_NAME]]\n"
    "Compiles a score (or takes a tracker's module, NAME.hsc) into an HSC module\n"
    "and, with --cpp, into a C++ source that defines it as the array\n"
    "music::tunes::ARRAY (and SIZE_NAME, its size). --size N: the tune must fit\n"
    "N bytes and is padded with empty patterns up to them.\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  if (argc < 3) return krltool::BadUsage(kUsage);
  const std::string input = argv[1];
  size_t size = 0;
  const char* cpp_path = nullptr;
  std::string array, size_name;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || n == 0) return krltool::BadUsage(kUsage);
      size = n;
    } else if (a == "--cpp" && i + 2 < argc && cpp_path == nullptr) {
      cpp_path = argv[++i];
      array = argv[++i];
      if (i + 1 < argc && argv[i + 1][0] != '-') size_name = argv[++i];
    } else {
      return krltool::BadUsage(kUsage);
    }
  }
  std::string text;
  if (!ReadText(argv[1], text)) {
    std::fprintf(stderr, "hsccompose: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> module;
  std::string error;
  const bool tracker = input.size() > 4 && input.compare(input.size() - 4, 4, ".hsc") == 0;
  if (tracker) {
    module.assign(text.begin(), text.end());
  } else if (!hsccompose::CompileScore(text, module, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!hsccompose::FitModule(module, size, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!WriteModule(argv[2], module)) {
    std::fprintf(stderr, "hsccompose: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (cpp_path && !WriteSource(cpp_path, argv[1], module, array, size_name)) {
    std::fprintf(stderr, "hsccompose: cannot write %s: %s\n", cpp_path, std::strerror(errno));
    return 1;
  }
  return 0;
}
