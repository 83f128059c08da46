// The run time's text and untyped files, as the programs use them: Assign,
// Reset, Rewrite, Append, Write/WriteLn (CR LF line ends), BlockWrite, Close.
// Errors go to the run time's IOResult; callers check it (pc::rt::CheckIO).
// A file open for output is held alone until Close: runs writing one file
// take turns (pc::dos::Share::kDenyAll).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::rt {

class TextFile {
 public:
  void Assign(std::string_view name);
  void Reset();     // open for reading
  // Create or replace, open for writing: the new file takes the old one's
  // place at Close, and only when every write went in whole.
  void Rewrite();
  // Open for writing at the end. A Ctrl-Z (1Ah) within the last 128 bytes
  // counts as the end: the file is cut at the first one there. A write that
  // fails (a full disk) cuts the file back to what it held before.
  void Append();
  // Append, making the file (empty) when there is none.
  void AppendOrCreate();
  // Bytes the file held when Rewrite, Append or AppendOrCreate got it, before
  // the Ctrl-Z cut: 0 for a file new or empty in this turn.
  uint32_t SizeAtOpen() const { return size_at_open_; }
  void Write(std::string_view s);
  void WriteLn(std::string_view s = {});
  void Close();
  bool IsOpen() const { return handle_ != kClosed; }

 private:
  void OpenAtEnd(uint8_t if_missing);
  void CutBack();

  static constexpr uint16_t kClosed = 0xFFFF;
  std::string name_;
  uint16_t handle_ = kClosed;
  bool output_ = false;  // opened by Rewrite or Append, not Reset
  uint32_t size_at_open_ = 0;
  bool appending_ = false;       // opened by Append: a failed write cuts back
  std::string eof_tail_;   // the Ctrl-Z tail Append cut
  bool cut_back_ = false;  // cut back after a failed write: writes refused
};

// An untyped file with record size 1.
class File {
 public:
  void Assign(std::string_view name);
  void Reset();
  void Rewrite();
  void BlockWrite(const void* data, uint16_t count);
  void BlockRead(void* data, uint16_t count, uint16_t& done);
  uint32_t FileSize();
  void Close();
  void Erase();  // the file must be closed

 private:
  static constexpr uint16_t kClosed = 0xFFFF;
  std::string name_;
  uint16_t handle_ = kClosed;
};

}  // namespace pc::rt
