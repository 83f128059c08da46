// The command interpreter stand-in that COMMAND.COM runs: "/c copy SOURCE
// DEST" with DOS copy's semantics and messages, and "Bad command or file
// name" for anything else; it never starts a host shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/dos.h"
#include "pc/dos/dos_internal.h"

namespace pc::dos {

namespace {

void Say(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  WriteStdout(text);
}

void SayCopied(int count) {
  // COPY's closing count, the number right-aligned in nine columns.
  std::string text = std::to_string(count);
  Say(std::string(9 - text.size(), ' ') + text + " file(s) copied");
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// COMMAND.COM splits a command line at blanks, tabs, commas, semicolons and
// equals signs.
bool IsDelimiter(char ch) { return IsBlank(ch) || ch == ',' || ch == ';' || ch == '='; }

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsDelimiter(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsDelimiter(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Copies the bytes of one open host file to another; false on a failed read
// or write (a full disk).
bool CopyBytes(int from, int to) {
  char buffer[32768];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    ssize_t put = 0;
    while (put < got) {
      const ssize_t n = ::write(to, buffer + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
  }
}

// COPY SOURCE [DEST]: one file, in binary, keeping its date and time. DEST
// may be a folder (the file keeps its name there), a file name (created or
// replaced) or omitted (the current directory).
void CopyCommand(const std::vector<std::string>& words) {
  std::vector<std::string> names;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] != SwitchChar()) {
      names.push_back(word);
      continue;
    }
    // /A /B (ASCII or binary), /V (verify), /Y /-Y (overwrite prompt): a
    // single-file binary copy with no prompt is the same under all of them.
    const std::string option = word.substr(1);
    if (!SameIgnoringCase(option, "A") && !SameIgnoringCase(option, "B") &&
        !SameIgnoringCase(option, "V") && !SameIgnoringCase(option, "Y") &&
        !SameIgnoringCase(option, "-Y")) {
      Say("Invalid switch - " + word);
      return;
    }
  }
  if (names.empty()) {
    Say("Required parameter missing");
    return;
  }
  if (names.size() > 2) {
    Say("Too many parameters");
    return;
  }
  const std::string& source_name = names[0];
  const std::string dest_name = names.size() == 2 ? names[1] : std::string();
  for (const std::string& name : names) {
    const int drive = DrivePrefix(name);
    if (drive >= 0 && State().drive[drive].root.empty()) {
      Say("Invalid drive specified");
      SayCopied(0);
      return;
    }
  }

  Resolved source;
  if (Resolve(source_name, source) != kOk || !source.exists || source.is_folder) {
    Say("File not found - " + source_name);
    SayCopied(0);
    return;
  }
  Resolved dest;
  uint16_t code = Resolve(dest_name, dest);
  if (code == kOk && dest.exists && dest.is_folder) {
    const std::string folder = dest.host;
    code = ResolveLast(State().drive[dest.drive].root, folder, source.name, dest);
  }
  if (code == kPathNotFound) {
    Say("Invalid path");
    SayCopied(0);
    return;
  }
  if (code == kOk && dest.exists && dest.st.st_dev == source.st.st_dev &&
      dest.st.st_ino == source.st.st_ino) {
    Say("File cannot be copied onto itself");
    SayCopied(0);
    return;
  }
  int from = -1;
  struct stat from_st{};
  const uint16_t opened = OpenRegular(source.host, O_RDONLY, kFileNotFound, from, from_st);
  if (opened != kOk) {
    Say(opened == kAccessDenied ? "Access denied - " + source_name : "File not found - " + source_name);
    SayCopied(0);
    return;
  }
  // The copy is written beside a file it replaces and put in its place
  // whole, so a copy that does not fit leaves the old file as it was.
  int to = -1;
  Beside beside;
  if (code != kOk || CreateBeside(dest, true, to, beside) != kOk) {
    ::close(from);
    Say("File creation error");
    SayCopied(0);
    return;
  }
  const bool copied = CopyBytes(from, to);
  if (copied) {
    const timespec times[2] = {source.st.st_atim, source.st.st_mtim};
    ::futimens(to, times);
  }
  ::close(from);
  bool placed = false;
  if (!copied) {
    if (beside.target.empty()) {
      ::close(to);
      ::unlink(dest.host.c_str());  // emptied in place: DOS takes it back
    } else {
      AbandonBeside(to, beside);
    }
  } else if (beside.target.empty()) {
    placed = ::close(to) == 0;
  } else {
    placed = FinishBeside(to, beside) == kOk;
  }
  if (!placed) {
    Say("Insufficient disk space");
    SayCopied(0);
    return;
  }
  SayCopied(1);
}

// COMMAND.COM run with a command tail: "/C command" runs one command and
// returns. Only COPY is built in here.
void CommandInterpreter(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.remove_suffix(1);
  size_t i = 0;
  while (i < tail.size() && IsBlank(tail[i])) ++i;
  if (i + 1 >= tail.size() || tail[i] != SwitchChar() || AsciiUpper(tail[i + 1]) != 'C') {
    Say("Bad command or file name");
    return;
  }
  const std::vector<std::string> words = SplitWords(tail.substr(i + 2));
  if (words.empty() || !SameIgnoringCase(words[0], "COPY")) {
    Say("Bad command or file name");
    return;
  }
  CopyCommand(words);
}

}  // namespace

uint16_t Exec(std::string_view program, std::string_view tail) {
  const size_t cut = program.find_last_of("\\/:");
  const std::string_view file_name = cut == std::string_view::npos ? program : program.substr(cut + 1);
  if (!SameIgnoringCase(file_name, "COMMAND.COM")) return kFileNotFound;
  CommandInterpreter(tail);
  return kOk;
}

}  // namespace pc::dos
