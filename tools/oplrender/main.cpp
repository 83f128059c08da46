// oplrender LOG --wav OUT [--rate HZ]
//
// Renders a log of OPL2 register writes to a 16-bit PCM mono WAV file at HZ
// (default 44100; 49716 gives the chip's own samples unfiltered). The log has
// one write a line, "TIME_US RR VV": the machine time in decimal
// microseconds, then the register and the value in hexadecimal. "#" starts a
// comment; blank lines are allowed; times never go backwards. The output runs
// until one second after the last write, so release tails are heard. It is
// rendered a second at a time (WavRecorder): memory stays the same however
// far apart the writes are.
//
// Exit codes: 0 done, 1 bad log or unwritable output (one line on stderr
// naming the file and line, or the system's reason), 2 bad command line.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/synth/wav.h"
#include "tools/usage.h"

namespace {

constexpr int kDefaultRateHz = 44100;
constexpr int64_t kTailNs = 1000000000;

constexpr const char* kUsage =
    "usage: oplrender LOG --wav OUT [--rate HZ]\n"
    "Renders a log of OPL2 register writes (lines \"TIME_US RR VV\": decimal\n"
    "microseconds, hexadecimal register and value; '#' starts a comment), such as\n"
    "KRLPC_OPL_LOG writes, to a 16-bit mono WAV file at HZ (8000-384000, default\n"
    "44100; 49716 is the chip's own rate), until a second after the last write.\n";

struct LogWrite {
  int64_t t_ns;
  uint8_t reg;
  uint8_t value;
};

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Splits `line` (comment removed) into words separated by blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool ParseDecimal(const std::string& s, int64_t& out) {
  if (s.empty() || s.size() > 15) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

bool ParseHexByte(const std::string& s, uint8_t& out) {
  if (s.empty() || s.size() > 2) return false;
  int v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  out = static_cast<uint8_t>(v);
  return true;
}

// Reads the whole log; on a bad line prints one message and returns false.
bool ReadLog(const char* path, std::vector<LogWrite>& writes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "oplrender: %s: cannot open the log: %s\n", path, std::strerror(errno));
    return false;
  }
  std::string line;
  int line_no = 0;
  int64_t last_us = 0;
  bool ok = true;
  int c;
  bool eof = false;
  while (ok && !eof) {
    line.clear();
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    eof = c == EOF;
    if (eof && line.empty()) break;
    ++line_no;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    int64_t t_us = 0;
    LogWrite w{};
    if (words.size() != 3 || !ParseDecimal(words[0], t_us) || !ParseHexByte(words[1], w.reg) ||
        !ParseHexByte(words[2], w.value)) {
      std::fprintf(stderr,
                   "oplrender: %s:%d: expected TIME_US REG VALUE (decimal microseconds, "
                   "hex register and value)\n",
                   path, line_no);
      ok = false;
    } else if (t_us < last_us) {
      std::fprintf(stderr, "oplrender: %s:%d: time %lld goes back before %lld\n", path, line_no,
                   static_cast<long long>(t_us), static_cast<long long>(last_us));
      ok = false;
    } else {
      last_us = t_us;
      w.t_ns = t_us * 1000;
      writes.push_back(w);
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (krltool::VersionAsked(argc, argv)) return 0;
  const char* log_path = nullptr;
  const char* wav_path = nullptr;
  int rate_hz = kDefaultRateHz;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--wav" && i + 1 < argc) {
      wav_path = argv[++i];
    } else if (arg == "--rate" && i + 1 < argc) {
      char* end = nullptr;
      long r = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || r < 8000 || r > 384000) {
        std::fprintf(stderr, "oplrender: --rate wants a rate from 8000 to 384000 Hz\n");
        return 2;
      }
      rate_hz = static_cast<int>(r);
    } else if (!log_path && !arg.empty() && arg[0] != '-') {
      log_path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!log_path || !wav_path) return Usage();

  std::vector<LogWrite> writes;
  if (!ReadLog(log_path, writes)) return 1;

  // The chip's own level: the volume setting is the players'.
  pc::synth::WavRecorder wav(rate_hz, 100);
  if (!wav.Open(wav_path)) {
    std::fprintf(stderr, "oplrender: %s: cannot create the WAV file: %s\n", wav_path,
                 std::strerror(wav.error()));
    return 1;
  }
  for (const LogWrite& w : writes) wav.Write(w.t_ns, w.reg, w.value);
  if (!wav.Close((writes.empty() ? 0 : writes.back().t_ns) + kTailNs)) {
    std::fprintf(stderr, "oplrender: %s: writing the WAV file failed: %s\n", wav_path,
                 std::strerror(wav.error()));
    return 1;
  }
  return 0;
}
