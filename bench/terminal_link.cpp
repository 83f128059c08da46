// The terminal host over a link: appgen on a pseudo-terminal whose reader
// takes at most a chosen number of bytes a second, as a slow SSH link does.
//   - bytes a second the terminal is sent in the role menu (and the host's
//     CPU use there), the questionnaire and the end screen, in half blocks
//     and as sixel at 100 x 30;
// The reader answers as a terminal does: the device attributes (with or
// without sixel) and each status request.
//   - the whole scripted session (alias, answers, Esc) through readers of
//     250 KB/s and 64 KB/s: it must end with the same Zed.APP as a run
//     read at full speed;
//   - key to echo: in reqgen's menu (text mode, 80 x 25) the time from a
//     key (Down) to the lit arrow on the reader's side, unthrottled
//     and at 64 KB/s, in 24-bit, 256 and 16 colours; and for appgen's role
//     menu in mode 13h in half blocks (80 x 25 and 320 x 100), the time from
//     a key (Right) to the end of the first whole frame on the reader's
//     side that shows it, and the frames a second there.
// With a second build's bin folder, every figure is given for it too, side
// by side (an older tree's programs).
//   - the same in sextants and octants, and as sixel and kitty pictures
//     (at 80 x 25, cells of 8 x 16 pixels), unthrottled and at 64 KB/s.
// Usage: bench_terminal_link [pictures[=COLUMNSxROWS] | text] [OTHER_BIN_DIR]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process.h"
#include "tests/hosts/vt_model.h"

namespace {

const std::string g_appgen = std::string(KRL_BIN_DIR) + "/appgen";

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Run {
  pid_t pid = -1;
  int pty = -1;
  double rate = 0;  // bytes a second the reader takes, 0: all
  double start = 0;
  size_t taken = 0;
  bool sixel = false;  // answers the device attributes query with sixel
  bool kitty = false;  // answers the kitty graphics query
  bool answered = false;
  std::string tail;    // the last bytes read, to spot the query
  std::string carry;   // the end of the last read, for a request split across reads
  int exit_code = -1;
  std::string program = g_appgen;
  std::string colorterm = "truecolor", term = "xterm-256color";
  bool keep = false;   // keep what is read in `seen`
  std::string seen;
  hoststest::VtModel* screen = nullptr;  // fed all that is read
  int status_requests = 0;
  int columns = 0, rows = 0;
  // The screen's contents at the end of the last whole frame read (a
  // frame ends with its status request), as a hash.
  uint64_t frame_hash = 0;

  bool Start(const std::string& folder, int columns_wide, int rows_high, bool with_sixel) {
    columns = columns_wide;
    rows = rows_high;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(columns * 8);
    ws.ws_ypixel = static_cast<unsigned short>(rows * 16);
    int slave;
    if (openpty(&pty, &slave, nullptr, nullptr, &ws) != 0) return false;
    sixel = with_sixel;
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(pty);
      close(slave);
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("KRLPC_HOST", "terminal", 1);
      setenv("TERM", term.c_str(), 1);
      setenv("COLORTERM", colorterm.c_str(), 1);
      setenv("KRLPC_SOUND", "none", 1);
      setenv("KRLPC_START_TIME", "12:00:00", 1);
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(127);
    }
    close(slave);
    start = NowS();
    return true;
  }

  // Reads for `seconds` at the reader's rate.
  void Read(double seconds) {
    double end = NowS() + seconds;
    while (NowS() < end && pty >= 0) {
      size_t allowed = rate > 0 ? static_cast<size_t>((NowS() - start) * rate) : SIZE_MAX;
      if (taken >= allowed) {
        timespec ts{0, 2'000'000};
        nanosleep(&ts, nullptr);
        continue;
      }
      pollfd p{pty, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) {
        Reap();
        continue;
      }
      char buf[65536];
      size_t want = std::min(sizeof buf, allowed - taken);
      ssize_t n = read(pty, buf, want);
      if (n <= 0) {
        Reap();
        if (exit_code >= 0) break;
        continue;
      }
      taken += static_cast<size_t>(n);
      // As a terminal does: a status report for each request, once read.
      std::string scan = carry + std::string(buf, static_cast<size_t>(n));
      for (size_t at = scan.find("\x1b[5n"); at != std::string::npos; at = scan.find("\x1b[5n", at + 1)) {
        Type("\x1b[0n");
        ++status_requests;
      }
      if (keep) seen.append(buf, static_cast<size_t>(n));
      if (screen) {
        screen->Feed(std::string(buf, static_cast<size_t>(n)));
        if (scan.find("\x1b[5n") != std::string::npos) frame_hash = Hash(*screen, columns, rows);
      }
      carry = scan.substr(scan.size() - std::min<size_t>(3, scan.size()));
      if (!answered) {
        tail.append(buf, static_cast<size_t>(n));
        if (kitty && tail.find("\x1b_Gi=31,") != std::string::npos) {
          Type("\x1b_Gi=31;OK\x1b\\");
          kitty = false;
        }
        if (tail.find("\x1b[c") != std::string::npos) {
          std::string answer = sixel ? "\x1b[?63;1;2;4;6c" : "\x1b[?62;1;6c";
          Type(answer);
          answered = true;
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
      }
    }
  }
  static uint64_t Hash(const hoststest::VtModel& vt, int columns, int rows) {
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        const hoststest::VtModel::Cell& c = vt.At(x, y);
        for (int64_t v : {static_cast<int64_t>(c.glyph), c.fg, c.bg}) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
      }
    }
    return h;
  }
  void Reap() {
    int status;
    if (exit_code < 0 && waitpid(pid, &status, WNOHANG) == pid) {
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  void Type(const std::string& s) {
    ssize_t n = write(pty, s.data(), s.size());
    (void)n;
  }
  // Types text a key at a time, 40 ms apart, reading all the while.
  void Keys(const std::string& s) {
    for (char c : s) {
      Type(std::string(1, c));
      Read(0.04);
    }
  }
  void Stop() {
    if (exit_code < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(pty);
    pty = -1;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string NewFolder() {
  char folder[] = "/tmp/krl-terminal-link-XXXXXX";
  return mkdtemp(folder) ? folder : "";
}

struct Session {
  double menu_rate = 0, menu_cpu = 0, questions_rate = 0, end_rate = 0, seconds = 0;
  int exit_code = -1;
  std::string app;
};

// The scripted session: intro, the role menu (held `menu_s` seconds for
// the figures), coder chosen, the two sections answered, the end screen,
// Esc.
Session RunSession(int columns, int rows, bool sixel, double rate, double menu_s) {
  Session s;
  std::string folder = NewFolder();
  Run r;
  r.rate = rate;
  if (!r.Start(folder, columns, rows, sixel)) return s;
  r.Read(2.5);
  size_t b0 = r.taken;
  double c0 = CpuSeconds(r.pid), t0 = NowS();
  r.Read(menu_s);
  s.menu_cpu = 100 * (CpuSeconds(r.pid) - c0) / (NowS() - t0);
  s.menu_rate = (r.taken - b0) / (NowS() - t0);
  r.Type("\x1b[C");
  r.Read(0.1);
  r.Type("\r");
  r.Read(0.1);
  r.Type(" ");
  b0 = r.taken;
  t0 = NowS();
  const char* answers[2][6] = {{"Zed", "Jo Smith", "", "", "", ""},
                               {"asm", "13h", "y", "2 years", "", "none"}};
  for (auto& section : answers) {
    for (int q = 0; q < 6; ++q) {
      r.Read(q == 0 ? 2.0 : 0.7);
      r.Keys(section[q]);
      r.Keys("\r");
    }
  }
  s.questions_rate = (r.taken - b0) / (NowS() - t0);
  b0 = r.taken;
  t0 = NowS();
  r.Read(1.5);
  s.end_rate = (r.taken - b0) / (NowS() - t0);
  r.Type("\x1b");
  for (int i = 0; i < 600 && r.exit_code < 0; ++i) r.Read(0.1);
  s.seconds = NowS() - r.start;
  s.exit_code = r.exit_code;
  r.Stop();
  s.app = ReadFile(folder + "/Zed.APP");
  std::string clean = "rm -rf " + folder;
  if (std::system(clean.c_str()) != 0) std::printf("could not remove %s\n", folder.c_str());
  return s;
}

// Reads until `found` says so of what was read since the mark (or the time
// is up); the seconds it took, or -1.
template <typename Found>
double ReadUntil(Run& r, Found found, double timeout_s) {
  double t0 = NowS();
  while (NowS() - t0 < timeout_s && r.exit_code < 0) {
    r.Read(0.001);
    if (found(r)) return NowS() - t0;
  }
  return -1;
}

struct Echo {
  double median_ms = -1, max_ms = -1, frames_per_s = 0;
};

Echo Summary(std::vector<double> ms) {
  Echo e;
  if (ms.empty()) return e;
  std::sort(ms.begin(), ms.end());
  e.median_ms = ms[ms.size() / 2];
  e.max_ms = ms.back();
  return e;
}

// reqgen's menu: Down (Up) lights the arrow at the foot of the menu; the
// arrow's glyph on the reader's side is the echo.
Echo TextEcho(const std::string& bin, double rate, const char* colorterm, const char* term) {
  std::string folder = NewFolder();
  Run r;
  r.program = bin + "/reqgen";
  r.rate = rate;
  r.colorterm = colorterm;
  r.term = term;
  std::vector<double> ms;
  if (r.Start(folder, 80, 25, false)) {
    r.Read(3.0);
    for (int i = 0; i < 12; ++i) {
      r.seen.clear();
      r.keep = true;
      bool down = i % 4 < 2;
      r.Type(down ? "\x1b[B" : "\x1b[A");
      // The arrow lights at once (the tick mark moves after its flash).
      const char* arrow = down ? "\xe2\x96\xbc" : "\xe2\x96\xb2";
      double s = ReadUntil(r, [&](const Run& run) {
        return run.seen.find(arrow) != std::string::npos;
      }, 5.0);
      r.keep = false;
      if (s >= 0) ms.push_back(s * 1000);
      r.Read(0.3);
    }
    r.Stop();
  }
  std::system(("rm -rf " + folder).c_str());
  return Summary(ms);
}

// How the reader's terminal draws mode 13h: in cells (as KRLPC_GRAPHICS
// says), or it answers as a sixel or a kitty terminal.
struct Drawing {
  const char* name;
  const char* graphics;  // KRLPC_GRAPHICS, "" to ask
  bool sixel, kitty;
};

// appgen's role menu in mode 13h: Right lights the next role.
Echo PictureEcho(const std::string& bin, int columns, int rows, double rate,
                 const Drawing& d = {"half blocks", "blocks", false, false}) {
  std::string folder = NewFolder();
  Run r;
  r.program = bin + "/appgen";
  r.rate = rate;
  r.kitty = d.kitty;
  if (d.kitty) r.term = "xterm-kitty";
  std::vector<double> ms;
  Echo e;
  setenv("KRLPC_GRAPHICS", d.graphics, 1);
  if (!*d.graphics) unsetenv("KRLPC_GRAPHICS");
  bool started = r.Start(folder, columns, rows, d.sixel);
  unsetenv("KRLPC_GRAPHICS");
  // In cells the reader's screen is read back: the echo is the end of the
  // first whole frame that shows something no frame showed in the moment
  // before the key (the menu stands still but for the blink of its lit
  // tile; the dim phase looks the same whichever tile is chosen, so a move
  // shows when the tile moved to is next lit). Pictures: the end of
  // the second frame after the key (the first may have been on its way).
  const bool cells = !d.sixel && !d.kitty;
  hoststest::VtModel vt(columns, rows);
  if (cells) r.screen = &vt;
  if (started) {
    r.Read(3.0);
    int f0 = r.status_requests;
    double t0 = NowS();
    r.Read(3.0);
    e.frames_per_s = (r.status_requests - f0) / (NowS() - t0);
    for (int i = 0; i < 16; ++i) {
      // Right moves from the top left tile to the top right one, Left back;
      // the frames shown before the key: both phases of the blink (over a
      // time of its own, not up to a frame: the key would go at one phase).
      std::vector<uint64_t> before;
      for (double t_before = NowS(); NowS() - t_before < (rate > 0 ? 1.0 : 0.12);) {
        r.Read(0.005);
        if (std::find(before.begin(), before.end(), r.frame_hash) == before.end()) {
          before.push_back(r.frame_hash);
        }
      }
      // The frame on its way when the key goes does not count.
      int at_key = r.status_requests;
      r.Type(i % 2 ? "\x1b[D" : "\x1b[C");
      double s = ReadUntil(r, [&](const Run& run) {
        if (cells) return std::find(before.begin(), before.end(), run.frame_hash) == before.end();
        return run.status_requests >= at_key + 2;
      }, 10.0);
      if (s >= 0) ms.push_back(s * 1000);
      // Pauses of different lengths: keys at every phase of the blink.
      r.Read(0.3 + 0.0131 * i);
    }
    r.Stop();
  }
  std::system(("rm -rf " + folder).c_str());
  Echo s = Summary(ms);
  s.frames_per_s = e.frames_per_s;
  return s;
}

void TextEchoFigures(const std::vector<std::string>& bins) {
  std::printf("Key to echo (median / max ms over 12 keys), reqgen's menu at 80 x 25\n");
  struct Depth {
    const char *name, *colorterm, *term;
  };
  for (double rate : {0.0, 64e3}) {
    for (const Depth& d : {Depth{"24-bit", "truecolor", "xterm-256color"},
                           Depth{"256", "", "xterm-256color"}, Depth{"16", "", "vt100"}}) {
      std::printf("  %-9s %-6s", rate > 0 ? "64 KB/s" : "full", d.name);
      for (const std::string& bin : bins) {
        Echo e = TextEcho(bin, rate, d.colorterm, d.term);
        std::printf("   %s: %6.1f / %6.1f", bin == KRL_BIN_DIR ? "this tree" : "other", e.median_ms,
                    e.max_ms);
      }
      std::printf("\n");
    }
  }
}

// `only`: the cases of one size ("320x100"), empty for all.
void PictureEchoFigures(const std::vector<std::string>& bins, const std::string& only) {
  std::printf("appgen's role menu, mode 13h in 24-bit colour: key to the end of the first frame "
              "that shows it (median / max ms over 16 keys), frames a second\n");
  struct Size {
    int columns, rows;
    double rate;
    Drawing drawing;
  };
  const Drawing blocks{"half blocks", "blocks", false, false};
  const Drawing sextants{"sextants", "sextants", false, false};
  const Drawing octants{"octants", "octants", false, false};
  const Drawing sixel{"sixel", "", true, false};
  const Drawing kitty{"kitty", "", false, true};
  for (const Size& z : {Size{80, 25, 0.0, blocks}, Size{320, 100, 0.0, blocks},
                        Size{100, 30, 0.0, sextants}, Size{320, 100, 0.0, sextants},
                        Size{100, 30, 0.0, octants}, Size{320, 100, 0.0, octants},
                        Size{80, 25, 64e3, blocks}, Size{100, 30, 64e3, octants},
                        Size{80, 25, 0.0, sixel}, Size{80, 25, 64e3, sixel},
                        Size{80, 25, 0.0, kitty}, Size{80, 25, 64e3, kitty}}) {
    if (!only.empty() && only != std::to_string(z.columns) + "x" + std::to_string(z.rows)) continue;
    std::printf("  %3d x %-3d %-8s %-11s", z.columns, z.rows, z.rate > 0 ? "64 KB/s" : "full",
                z.drawing.name);
    for (const std::string& bin : bins) {
      Echo e = PictureEcho(bin, z.columns, z.rows, z.rate, z.drawing);
      std::printf("   %s: %7.1f / %7.1f, %5.1f frames/s", bin == KRL_BIN_DIR ? "this tree" : "other",
                  e.median_ms, e.max_ms, e.frames_per_s);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> bins = {KRL_BIN_DIR};
  // "pictures": only the mode 13h key-to-echo figures; "pictures=320x100"
  // only those at one size; "text": only reqgen's.
  bool only_pictures = argc > 1 && std::strncmp(argv[1], "pictures", 8) == 0;
  bool only_text = argc > 1 && std::strcmp(argv[1], "text") == 0;
  std::string only_size;
  if (only_pictures && argv[1][8] == '=') only_size = argv[1] + 9;
  if (only_pictures || only_text) --argc, ++argv;
  if (argc > 1) bins.push_back(argv[1]);
  if (!only_text) PictureEchoFigures(bins, only_size);
  if (only_pictures) return 0;
  TextEchoFigures(bins);
  if (only_text) return 0;
  if (access(g_appgen.c_str(), X_OK) != 0) {
    std::printf("%s is not built\n", g_appgen.c_str());
    return 1;
  }
  std::printf("appgen on a pseudo-terminal at 100 x 30, read at full speed\n");
  std::string reference;
  for (bool sixel : {false, true}) {
    Session s = RunSession(100, 30, sixel, 0, 5);
    std::printf("  %-11s role menu %7.1f KB/s (host CPU %5.1f %% of a core), questionnaire "
                "%7.1f KB/s, end screen %6.1f KB/s; exit %d, Zed.APP %zu bytes\n",
                sixel ? "sixel" : "half blocks", s.menu_rate / 1000, s.menu_cpu,
                s.questions_rate / 1000, s.end_rate / 1000, s.exit_code, s.app.size());
    if (!sixel) reference = s.app;
  }
  std::printf("The session through a slow reader (half blocks unless said)\n");
  struct Link {
    int columns, rows;
    bool sixel;
    double rate;
  };
  for (const Link& l : {Link{100, 30, false, 250e3}, Link{160, 52, false, 250e3},
                        Link{100, 30, false, 64e3}, Link{100, 30, true, 64e3}}) {
    Session s = RunSession(l.columns, l.rows, l.sixel, l.rate, 0.1);
    std::printf("  %3d x %-3d %-6s %4.0f KB/s: exit %d after %.1f s, Zed.APP %s\n", l.columns,
                l.rows, l.sixel ? "sixel" : "", l.rate / 1000, s.exit_code, s.seconds,
                s.app.empty() ? "missing" : s.app == reference ? "same as at full speed"
                                                               : "DIFFERENT");
  }
  return 0;
}
