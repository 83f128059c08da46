// Runs a program of the kit headless, as the end-to-end tests do: in a
// folder of the test's own, with KRLPC_ settings, capturing its standard
// output, standard error and exit code, and reading its dump files.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace krltest {

struct Result {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "krltest-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    path_ = p ? p : tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// In a forked child: the environment cleared of KRLPC_ settings and given
// `env`, then `program` started with `args`.
[[noreturn]] inline void ExecWithSettings(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::map<std::string, std::string>& env) {
  for (char** e = environ; *e;) {
    std::string kv = *e;
    if (kv.rfind("KRLPC_", 0) == 0) {
      unsetenv(kv.substr(0, kv.find('=')).c_str());
    } else {
      ++e;
    }
  }
  for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Starts `program` in folder `cwd` without waiting for it, its input
// /dev/null, its output thrown away, the environment as ExecWithSettings
// makes it: the child's pid (or -1).
inline pid_t StartQuietly(const std::string& program, const std::filesystem::path& cwd,
                          const std::map<std::string, std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
        !freopen("/dev/null", "r", stdin)) {
      _exit(126);
    }
    ExecWithSettings(program, {}, env);
  }
  return pid;
}

// Runs `program` (a path) with `args` in folder `cwd`, with the environment
// cleared of KRLPC_ settings and then given `env` (KRLPC_HOST=headless is
// the default).
inline Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, std::map<std::string, std::string> env = {}) {
  if (!env.count("KRLPC_HOST")) env["KRLPC_HOST"] = "headless";
  TempDir io;
  std::string out_path = (io / "stdout").string();
  std::string err_path = (io / "stderr").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr) ||
        !freopen("/dev/null", "r", stdin)) {
      _exit(126);
    }
    ExecWithSettings(program, args, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  return r;
}

// A key script that types `text` and presses Enter.
inline std::string Typed(const std::string& text) {
  std::string script = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') script += '\\';
    script += c;
  }
  return script + "\" Enter ";
}

// One row (1-based) of a NAME.cells dump as characters.
inline std::string CellsRow(const std::string& cells, int row, int from = 1, int to = 80) {
  std::string s;
  for (int x = from; x <= to; ++x) s += cells[((row - 1) * 80 + x - 1) * 2];
  return s;
}
inline uint8_t CellsAttr(const std::string& cells, int x, int y) {
  return static_cast<uint8_t>(cells[((y - 1) * 80 + x - 1) * 2 + 1]);
}

}  // namespace krltest
