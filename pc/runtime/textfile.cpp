// The run time's text and untyped files over the DOS file services, with its
// {$I-} error rule: a failed operation leaves its code in InOutRes, and while
// a code is pending every further file operation is skipped until IOResult
// has read it. Codes of the run time's own: 101 when DOS wrote fewer bytes
// than asked (a full disk), 103 for an operation on a file that is not open,
// 105 for writing to a text file opened for reading.
//
// A file opened for output (Rewrite, Append) is held deny-all from open to
// close, so runs writing one file take turns: each one's lines land whole,
// and Append's end and Ctrl-Z cut are found in the same turn as its writes.
// Rewrite's file is a replacement that DOS puts in place at the close when
// it is whole. A write that fails after Append cuts the file back to what it
// held before (its Ctrl-Z tail too), so a failed append leaves the old file.
#include "pc/textfile.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/machine/machine.h"
#include "pc/runtime.h"

namespace pc::rt {

namespace {

constexpr uint16_t kDiskWriteError = 101;
constexpr uint16_t kFileNotOpen = 103;
constexpr uint16_t kFileNotOpenForOutput = 105;
// Append looks for an end-of-file mark (Ctrl-Z) in the last 128 bytes, one
// CP/M record, as DOS editors left it there.
constexpr uint32_t kEofMarkWindow = 128;
constexpr char kCtrlZ = 0x1A;

bool Pending() { return M().in_out_res != 0; }

// Records a DOS error; true when there was one.
bool Failed(uint16_t code) {
  if (code == dos::kOk) return false;
  SetInOutRes(code);
  return true;
}

// Writes every byte; a short write is the run time's disk write error.
void WriteAll(uint16_t handle, const char* bytes, size_t size) {
  while (size > 0) {
    const auto count = static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF));
    uint16_t done = 0;
    if (Failed(dos::Write(handle, bytes, count, done))) return;
    if (done < count) {
      SetInOutRes(kDiskWriteError);
      return;
    }
    bytes += count;
    size -= count;
  }
}

// Reset, Rewrite and Append close a file that is still open first.
void CloseQuietly(uint16_t& handle, uint16_t closed) {
  if (handle != closed) dos::Close(handle);
  handle = closed;
}

uint16_t OpenForOutput(const std::string& name, uint8_t action, uint16_t& handle) {
  return dos::ExtendedOpen(name, dos::Access::kReadWrite, dos::Share::kDenyAll, action, handle);
}

// Cuts the file at the first Ctrl-Z within its last 128 bytes and leaves the
// position at the (new) end; `size` is the file's size before the cut, and
// `tail` the bytes cut.
uint16_t CutAtEofMark(uint16_t handle, uint32_t& size, std::string& tail_cut) {
  size = 0;
  tail_cut.clear();
  uint16_t code = dos::Seek(handle, dos::Whence::kEnd, 0, size);
  if (code != dos::kOk || size == 0) return code;
  const uint32_t start = size > kEofMarkWindow ? size - kEofMarkWindow : 0;
  char tail[kEofMarkWindow];
  uint32_t position = 0;
  uint16_t done = 0;
  code = dos::Seek(handle, dos::Whence::kStart, static_cast<int32_t>(start), position);
  if (code == dos::kOk) code = dos::Read(handle, tail, static_cast<uint16_t>(size - start), done);
  if (code != dos::kOk) return code;
  const char* mark = std::find(tail, tail + done, kCtrlZ);
  if (mark != tail + done) {
    tail_cut.assign(mark, static_cast<size_t>(tail + done - mark));
    code = dos::Seek(handle, dos::Whence::kStart, static_cast<int32_t>(start + (mark - tail)),
                     position);
    uint16_t none = 0;
    if (code == dos::kOk) code = dos::Write(handle, nullptr, 0, none);  // 0 bytes: truncate
    if (code != dos::kOk) return code;
  }
  uint32_t end = 0;
  return dos::Seek(handle, dos::Whence::kEnd, 0, end);
}

}  // namespace

uint16_t IOResult() {
  uint16_t& in_out_res = M().in_out_res;
  const uint16_t code = in_out_res;
  in_out_res = 0;
  return code;
}

void SetInOutRes(uint16_t code) {
  uint16_t& in_out_res = M().in_out_res;
  if (in_out_res == 0) in_out_res = code;
}

// ---- TextFile -------------------------------------------------------------------

void TextFile::Assign(std::string_view name) { name_ = name; }

void TextFile::Reset() {
  if (Pending()) return;
  CloseQuietly(handle_, kClosed);
  uint16_t handle = kClosed;
  if (Failed(dos::Open(name_, dos::Access::kRead, handle))) return;
  handle_ = handle;
  output_ = false;
}

void TextFile::Rewrite() {
  if (Pending()) return;
  CloseQuietly(handle_, kClosed);
  uint16_t handle = kClosed;
  if (Failed(OpenForOutput(name_, dos::kIfExistsReplace | dos::kIfMissingCreate, handle))) return;
  handle_ = handle;
  output_ = true;
  appending_ = false;
  cut_back_ = false;
  size_at_open_ = 0;
}

void TextFile::Append() { OpenAtEnd(dos::kIfMissingFail); }

void TextFile::AppendOrCreate() { OpenAtEnd(dos::kIfMissingCreate); }

void TextFile::OpenAtEnd(uint8_t if_missing) {
  if (Pending()) return;
  CloseQuietly(handle_, kClosed);
  uint16_t handle = kClosed;
  if (Failed(OpenForOutput(name_, dos::kIfExistsOpen | if_missing, handle))) return;
  if (Failed(CutAtEofMark(handle, size_at_open_, eof_tail_))) {
    dos::Close(handle);
    return;
  }
  handle_ = handle;
  output_ = true;
  appending_ = true;
  cut_back_ = false;
}

// A failed append: the file back to the bytes it held when Append got it.
void TextFile::CutBack() {
  const auto kept = static_cast<int32_t>(size_at_open_ - eof_tail_.size());
  uint32_t position = 0;
  uint16_t done = 0;
  if (dos::Seek(handle_, dos::Whence::kStart, kept, position) != dos::kOk) return;
  dos::Write(handle_, nullptr, 0, done);  // 0 bytes: truncate
  if (!eof_tail_.empty()) {
    dos::Write(handle_, eof_tail_.data(), static_cast<uint16_t>(eof_tail_.size()), done);
  }
  appending_ = false;
  cut_back_ = true;  // nothing more goes in: it would follow the old end
}

void TextFile::Write(std::string_view s) {
  if (Pending()) return;
  if (!IsOpen()) {
    SetInOutRes(kFileNotOpen);
    return;
  }
  if (!output_) {
    SetInOutRes(kFileNotOpenForOutput);
    return;
  }
  if (cut_back_) {
    SetInOutRes(kDiskWriteError);
    return;
  }
  // Never a write of 0 bytes: to DOS that means "truncate here".
  if (s.empty()) return;
  WriteAll(handle_, s.data(), s.size());
  if (Pending() && appending_) CutBack();
}

void TextFile::WriteLn(std::string_view s) {
  std::string line(s);
  line += "\r\n";
  Write(line);
}

void TextFile::Close() {
  if (Pending()) return;
  if (!IsOpen()) {
    SetInOutRes(kFileNotOpen);
    return;
  }
  const uint16_t code = dos::Close(handle_);
  handle_ = kClosed;
  output_ = false;
  appending_ = false;
  Failed(code);
}

// ---- File -----------------------------------------------------------------------

void File::Assign(std::string_view name) { name_ = name; }

void File::Reset() {
  if (Pending()) return;
  CloseQuietly(handle_, kClosed);
  uint16_t handle = kClosed;
  if (Failed(dos::Open(name_, dos::Access::kRead, handle))) return;
  handle_ = handle;
}

void File::Rewrite() {
  if (Pending()) return;
  CloseQuietly(handle_, kClosed);
  uint16_t handle = kClosed;
  if (Failed(OpenForOutput(name_, dos::kIfExistsReplace | dos::kIfMissingCreate, handle))) return;
  handle_ = handle;
}

void File::BlockWrite(const void* data, uint16_t count) {
  if (Pending()) return;
  if (handle_ == kClosed) {
    SetInOutRes(kFileNotOpen);
    return;
  }
  if (count > 0) WriteAll(handle_, static_cast<const char*>(data), count);
}

void File::BlockRead(void* data, uint16_t count, uint16_t& done) {
  done = 0;
  if (Pending()) return;
  if (handle_ == kClosed) {
    SetInOutRes(kFileNotOpen);
    return;
  }
  Failed(dos::Read(handle_, data, count, done));
}

uint32_t File::FileSize() {
  if (Pending()) return 0;
  if (handle_ == kClosed) {
    SetInOutRes(kFileNotOpen);
    return 0;
  }
  uint32_t position = 0;
  uint32_t size = 0;
  uint32_t unused = 0;
  if (Failed(dos::Seek(handle_, dos::Whence::kCurrent, 0, position))) return 0;
  if (Failed(dos::Seek(handle_, dos::Whence::kEnd, 0, size))) return 0;
  Failed(dos::Seek(handle_, dos::Whence::kStart, static_cast<int32_t>(position), unused));
  return size;
}

void File::Close() {
  if (Pending()) return;
  if (handle_ == kClosed) {
    SetInOutRes(kFileNotOpen);
    return;
  }
  const uint16_t code = dos::Close(handle_);
  handle_ = kClosed;
  Failed(code);
}

void File::Erase() {
  if (Pending()) return;
  Failed(dos::Erase(name_));
}

}  // namespace pc::rt
