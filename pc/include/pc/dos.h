// DOS as the programs see it: the command line, files with DOS error codes
// over the drive table, drive select and current directory, the DOS
// environment, and program execution of the command interpreter.
//
// Drives map onto host folders (KRLPC_DRIVE_C ... KRLPC_DRIVE_Z; C: is the
// folder the program starts in unless set). DOS paths take drive letters and
// backslashes (a slash works too, as in INT 21h); names match existing host
// entries without regard to case; ".." stops at the drive's root; a path never
// leaves its drive's folder. Long names are kept. New files get the name as
// given (code page 437 bytes become UTF-8 in the host name).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// DOS error codes.
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kFileExists = 80;
inline constexpr uint16_t kDiskWriteError = 101;  // reported by the run time for a full disk

// ---- start-up ---------------------------------------------------------------
struct Config {
  // Host folder behind each drive letter 'A'..'Z' (empty: not mapped).
  std::string drive_folder[26];
  // The host's working folder: the program starts on C: in the DOS folder that
  // matches it when it lies inside a mapped drive, else C: is this folder.
  std::string host_cwd;
  // The program's base name as started ("reqgen") and its arguments.
  std::string program_name;
  std::vector<std::string> args;
};
// Reads KRLPC_DRIVE_A..Z and the working folder from the host environment.
// Returns false with a one-line message in `error` for a bad setting (a
// drive folder that does not exist).
bool ConfigFromEnvironment(Config& config, std::string& error);
void Reset(const Config& config);
// The run's end: DOS closes the files still open. A file being replaced
// that the program did not close is given up, and the old one stays.
void EndProcess();

// ---- command line -----------------------------------------------------------
int ParamCount();
// 0: the program's own path as DOS gives it ("C:\KIT\APPGEN.EXE").
std::string ParamStr(int index);

// ---- files (INT 21h 3Ch-42h); each returns kOk or a DOS error code ------------
enum class Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class Whence : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };
// Only a regular file opens as a file: a FIFO, socket or device under the
// name is access denied, at once.
// Create, and an extended open that replaces, write a new file beside the
// old one; the close puts it in place when it is whole (every write in full).
// Until then the old file stays as it was, and a run that ends before the
// close, or a close after a short write, leaves it so (the close then fails
// with kDiskWriteError).
uint16_t Create(std::string_view path, uint16_t& handle);  // create or replace
uint16_t Open(std::string_view path, Access access, uint16_t& handle);
// The sharing mode (bits 4-6 of the open mode). kDenyAll holds the file
// alone from open to close: a run that asks for it so while another holds it
// waits its turn (DOS with SHARE would refuse at once; waiting lets runs
// that write one file take turns). The lock is advisory: plain opens are not
// held up. Asking again in the same run is a sharing violation.
enum class Share : uint8_t { kCompatibility = 0x00, kDenyAll = 0x10 };
// Extended open/create (INT 21h 6Ch): what to do when the file exists (low
// nibble) and when it does not (high nibble). A deny-all writer replacing a
// file holds the old one until the new one is in its place.
inline constexpr uint8_t kIfExistsFail = 0x00;     // kFileExists
inline constexpr uint8_t kIfExistsOpen = 0x01;
inline constexpr uint8_t kIfExistsReplace = 0x02;
inline constexpr uint8_t kIfMissingFail = 0x00;    // kFileNotFound
inline constexpr uint8_t kIfMissingCreate = 0x10;
uint16_t ExtendedOpen(std::string_view path, Access access, Share share, uint8_t action,
                      uint16_t& handle);
uint16_t Close(uint16_t handle);
uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
// A write of 0 bytes truncates the file at the current position. A full disk
// is no error to DOS: `done` comes back smaller than `count` (the run time
// turns that into its error 101).
uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t Seek(uint16_t handle, Whence whence, int32_t offset, uint32_t& position);
uint16_t Erase(std::string_view path);
// A file that runs use together, as a program's temporary copy of its own
// data (a music module it hands to a player by name). UseShared puts
// `bytes` under the name unless they are there already, and the file is in
// use by this run until EndShared; EndShared erases it when no other run uses
// it any more. Every run writes the same bytes, so whichever run reads it
// reads them whole, and the last one to end takes it away. The handle reads
// like any other. kOk or a DOS error code (kDiskWriteError: the bytes did
// not fit).
uint16_t UseShared(std::string_view path, const void* bytes, uint32_t size, uint16_t& handle);
uint16_t EndShared(uint16_t handle);
// Does a file (not a folder) exist under this DOS name.
bool FileExists(std::string_view path);
// The name of the file a path names as it stands in its folder, as a
// directory search (INT 21h 4Eh) reports it: names match without regard to
// case, so "zed.app" may be stored as "ZED.APP". kOk, or kFileNotFound /
// kPathNotFound.
uint16_t StoredName(std::string_view path, std::string& name);

// ---- drives and directories (INT 21h 0Eh, 19h, 3Bh, 47h) ---------------------
void SelectDrive(uint8_t drive);   // 0 = A:; an unmapped drive is ignored
uint8_t CurrentDrive();
uint16_t ChangeDir(std::string_view path);
std::string CurrentDir();          // "C:\KIT" form, of the current drive
// The host path a DOS path names (for tools and tests). kOk or an error code.
uint16_t HostPath(std::string_view dos_path, std::string& host_path);

// ---- environment and programs (INT 21h 3700h, 4B00h) --------------------------
char SwitchChar();                 // '/'
// The machine's own environment (COMSPEC=C:\COMMAND.COM at start).
bool GetEnv(std::string_view name, std::string& value);
void SetEnv(std::string_view name, std::string_view value);
void UnsetEnv(std::string_view name);
// Runs a program with a command tail and waits for it. Only the command
// interpreter (any path whose file name is COMMAND.COM) can run: it
// understands "/c copy SOURCE DEST" and answers anything else with
// "Bad command or file name". No host program is ever started. Returns kOk or
// a DOS error code (kFileNotFound for any other program).
uint16_t Exec(std::string_view program, std::string_view tail);

// ---- console through DOS (INT 21h 07h, 0Ah, 40h on handle 1) -----------------
uint8_t ReadRawByte();                  // no echo, no editing, waits
void BufferedInput(uint8_t* buffer);    // byte 0 size, byte 1 count, then text, CR
void WriteStdout(std::string_view bytes);

namespace detail {
// Where standard output goes; the machine points this at the console.
extern thread_local void (*stdout_writer)(std::string_view bytes);
}  // namespace detail

}  // namespace pc::dos
