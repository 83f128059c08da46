// The request file: a text file named after the nickname, an art header
// when it is new, and one 17-line block appended for every request.
#include <string>

#include "pc/pc.h"
#include "reqgen.h"
#include "resources.h"

namespace reqgen {

pc::rt::TextFile RequestFile;

namespace {

// Every line written is checked: an I/O error stops the run with its code.
void WriteLine(std::string_view line) {
  RequestFile.WriteLn(line);
  pc::rt::CheckIO();
}

// Characters that DOS refuses in a file name, or reads as a folder or drive.
bool UnfitForFileName(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?':
    case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string RequestFileName(std::string_view extension) {
  std::string name(ModRequest.Nickname);
  for (char& c : name) {
    if (UnfitForFileName(static_cast<unsigned char>(c))) c = '_';
  }
  name += extension;
  return name;
}

void WriteRequestHeader() {
  WriteLine("");
  for (std::string_view line : HeaderLogo) WriteLine(line);
  WriteLine("");
}

void WriteRequest() {
  RequestFile.Assign(RequestFileName(".REQ"));
  // Append starts at the file's end, or at a Ctrl-Z in its last 128 bytes,
  // and holds the file until Close: runs that write one file at once take
  // turns. A file not there yet is made in the same turn, and the one that
  // finds it empty writes the header, so runs that start a file together
  // leave one header and every block.
  RequestFile.AppendOrCreate();
  pc::rt::CheckIO();
  if (RequestFile.SizeAtOpen() == 0) WriteRequestHeader();
  WriteLine("");
  WriteLine("");
  WriteLine("  Mod Request Information");
  WriteLine(" requestor    : " + ModRequest.Nickname);
  WriteLine(" email        : " + ModRequest.Email);
  WriteLine(" software     : " + ModRequest.Software);
  WriteLine(" board name   : " + ModRequest.BoardName);
  WriteLine(" board number : " + ModRequest.BoardNumber);
  WriteLine("");
  WriteLine("");
  WriteLine(" Information on requested mod");
  WriteLine("");
  for (const std::string& line : ModRequest.ModInfo) WriteLine(line);
  RequestFile.Close();
  pc::rt::CheckIO();
}

}  // namespace reqgen
