// The score compiler: instruments as register fields, the order list, and
// patterns as tracker rows, into the HSC module layout.
#include "tools/hsccompose/score.h"

#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>

#include "music/hsc.h"

namespace hsccompose {

namespace hsc = music::hsc;

namespace {

// One operator's registers as the chip takes them.
struct Operator {
  uint8_t character = 0;  // 20h
  uint8_t level = 0;      // 40h
  uint8_t attack_decay = 0;     // 60h
  uint8_t sustain_release = 0;  // 80h
  uint8_t waveform = 0;   // E0h
};

struct Instrument {
  Operator modulator;
  Operator carrier;
  uint8_t feedback = 0;
  uint8_t connection = 0;
  uint8_t tune = 0;
  bool defined = false;
};

using Pattern = std::array<uint8_t, hsc::kPatternSize>;

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::optional<int> Number(const std::string& s, int low, int high) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int> Hex(const std::string& s) {
  if (s.size() != 2) return std::nullopt;
  int value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// "C-4", "F#2": the note byte.
std::optional<uint8_t> NoteByte(const std::string& s) {
  static constexpr char kNames[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (s.size() != 3) return std::nullopt;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (s[0] == kNames[2 * semitone] && s[1] == kNames[2 * semitone + 1]) {
      if (s[2] < '0' || s[2] > '7') return std::nullopt;
      return static_cast<uint8_t>((s[2] - '0') * 12 + semitone + 1);
    }
  }
  return std::nullopt;
}

class Compiler {
 public:
  bool Run(std::string_view score, std::vector<uint8_t>& module, std::string& error);

 private:
  bool Fail(const std::string& what) {
    error_ = "line " + std::to_string(line_number_) + ": " + what;
    return false;
  }
  bool Line(const std::string& line);
  bool OperatorLine(const std::vector<std::string>& words, Operator& op);
  bool OrderLine(const std::vector<std::string>& words);
  bool RowLine(const std::string& line);
  bool Cell(const std::string& text, uint8_t* cell);

  enum class Section { kNone, kInstrument, kPattern };
  Section section_ = Section::kNone;
  int line_number_ = 0;
  std::string error_;
  std::array<Instrument, hsc::kInstrumentCount> instruments_;
  std::map<std::string, int> instrument_names_;
  int instrument_ = -1;
  std::map<int, Pattern> patterns_;
  int pattern_ = -1;
  std::vector<uint8_t> orders_;
  bool have_orders_ = false;
  size_t size_ = 0;
};

bool Compiler::Run(std::string_view score, std::vector<uint8_t>& module, std::string& error) {
  for (const std::string& raw : Split(score, '\n')) {
    ++line_number_;
    std::string line = raw.substr(0, raw.find(';'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Line(line)) {
      error = error_;
      return false;
    }
  }
  line_number_ = 0;
  if (patterns_.empty()) {
    error = "no patterns";
    return false;
  }
  if (!have_orders_) {
    error = "no order list";
    return false;
  }
  int pattern_count = patterns_.rbegin()->first + 1;
  for (uint8_t entry : orders_) {
    if (entry < hsc::kOrderJump && entry >= pattern_count) {
      error = "order names pattern " + std::to_string(entry) + ", which the score lacks";
      return false;
    }
  }
  size_t natural = hsc::kPatternOffset + pattern_count * hsc::kPatternSize;
  size_t size = size_ ? size_ : natural;
  if (size < natural) {
    error = "size " + std::to_string(size_) + " is smaller than the " + std::to_string(natural) +
            " bytes the patterns take";
    return false;
  }
  module.assign(size, 0);
  for (size_t i = 0; i < hsc::kInstrumentCount; ++i) {
    const Instrument& ins = instruments_[i];
    uint8_t* out = module.data() + i * hsc::kInstrumentSize;
    out[hsc::kCarrierCharacter] = ins.carrier.character;
    out[hsc::kModulatorCharacter] = ins.modulator.character;
    out[hsc::kCarrierLevel] = hsc::FixKeyScale(ins.carrier.level);
    out[hsc::kModulatorLevel] = hsc::FixKeyScale(ins.modulator.level);
    out[hsc::kCarrierAttackDecay] = ins.carrier.attack_decay;
    out[hsc::kModulatorAttackDecay] = ins.modulator.attack_decay;
    out[hsc::kCarrierSustainRelease] = ins.carrier.sustain_release;
    out[hsc::kModulatorSustainRelease] = ins.modulator.sustain_release;
    out[hsc::kFeedbackConnection] = static_cast<uint8_t>(ins.feedback << 1 | ins.connection);
    out[hsc::kCarrierWaveform] = ins.carrier.waveform;
    out[hsc::kModulatorWaveform] = ins.modulator.waveform;
    out[hsc::kFineTune] = static_cast<uint8_t>(ins.tune << 4);
  }
  for (size_t i = 0; i < hsc::kOrderCount; ++i)
    module[hsc::kOrderOffset + i] = i < orders_.size() ? orders_[i] : hsc::kOrderEnd;
  for (const auto& [number, pattern] : patterns_) {
    std::copy(pattern.begin(), pattern.end(),
              module.begin() + hsc::kPatternOffset + number * hsc::kPatternSize);
  }
  return true;
}

bool Compiler::Line(const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  const std::string& w = words[0];

  if (w == "size") {
    auto n = words.size() == 2 ? Number(words[1], hsc::kMinModuleSize, hsc::kMaxModuleSize) : std::nullopt;
    if (!n) return Fail("size takes a byte count from 2739 to 59187");
    size_ = *n;
    section_ = Section::kNone;
    return true;
  }
  if (w == "instrument") {
    auto n = words.size() == 3 ? Number(words[1], 0, hsc::kInstrumentCount - 1) : std::nullopt;
    if (!n) return Fail("instrument takes a number (0-127) and a name");
    if (instruments_[*n].defined) return Fail("instrument " + words[1] + " given twice");
    if (instrument_names_.count(words[2])) return Fail("instrument name " + words[2] + " given twice");
    instruments_[*n].defined = true;
    instrument_names_[words[2]] = *n;
    instrument_ = *n;
    section_ = Section::kInstrument;
    return true;
  }
  if (w == "modulator" || w == "carrier" || w == "feedback" || w == "connection" || w == "tune") {
    if (section_ != Section::kInstrument) return Fail(w + " outside an instrument");
    Instrument& ins = instruments_[instrument_];
    if (w == "modulator") return OperatorLine(words, ins.modulator);
    if (w == "carrier") return OperatorLine(words, ins.carrier);
    if (w == "connection") {
      if (words.size() != 2 || (words[1] != "fm" && words[1] != "add"))
        return Fail("connection is fm or add");
      ins.connection = words[1] == "add" ? 1 : 0;
      return true;
    }
    auto n = words.size() == 2 ? Number(words[1], 0, w == "feedback" ? 7 : 15) : std::nullopt;
    if (!n) return Fail(w == "feedback" ? "feedback takes 0-7" : "tune takes 0-15");
    (w == "feedback" ? ins.feedback : ins.tune) = static_cast<uint8_t>(*n);
    return true;
  }
  if (w == "order") {
    section_ = Section::kNone;
    return OrderLine(words);
  }
  if (w == "pattern") {
    auto n = words.size() == 2 ? Number(words[1], 0, hsc::kMaxPatterns - 1) : std::nullopt;
    if (!n) return Fail("pattern takes a number (0-49)");
    if (patterns_.count(*n)) return Fail("pattern " + words[1] + " given twice");
    patterns_[*n].fill(0);
    pattern_ = *n;
    section_ = Section::kPattern;
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(w[0]))) {
    if (section_ != Section::kPattern) return Fail("row outside a pattern");
    return RowLine(line);
  }
  return Fail("unknown directive " + w);
}

bool Compiler::OperatorLine(const std::vector<std::string>& words, Operator& op) {
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& field = words[i];
    if (field == "am") { op.character |= 0x80; continue; }
    if (field == "vib") { op.character |= 0x40; continue; }
    if (field == "eg") { op.character |= 0x20; continue; }
    if (field == "ksr") { op.character |= 0x10; continue; }
    size_t eq = field.find('=');
    if (eq == std::string::npos) return Fail("unknown operator field " + field);
    std::string name = field.substr(0, eq);
    std::string value = field.substr(eq + 1);
    struct Field {
      const char* name;
      int high;
      uint8_t Operator::*reg;
      int shift;
      uint8_t mask;
    };
    static const Field kFields[] = {
        {"mult", 15, &Operator::character, 0, 0x0F},
        {"ksl", 3, &Operator::level, 6, 0xC0},
        {"tl", 63, &Operator::level, 0, 0x3F},
        {"ar", 15, &Operator::attack_decay, 4, 0xF0},
        {"dr", 15, &Operator::attack_decay, 0, 0x0F},
        {"sl", 15, &Operator::sustain_release, 4, 0xF0},
        {"rr", 15, &Operator::sustain_release, 0, 0x0F},
        {"wave", 3, &Operator::waveform, 0, 0x03},
    };
    const Field* found = nullptr;
    for (const Field& f : kFields)
      if (name == f.name) found = &f;
    if (found == nullptr) return Fail("unknown operator field " + name);
    auto n = Number(value, 0, found->high);
    if (!n) return Fail(name + " takes 0-" + std::to_string(found->high));
    uint8_t& reg = op.*(found->reg);
    reg = static_cast<uint8_t>((reg & ~found->mask) | ((*n << found->shift) & found->mask));
  }
  return true;
}

bool Compiler::OrderLine(const std::vector<std::string>& words) {
  for (size_t i = 1; i < words.size(); ++i) {
    if (orders_.size() == hsc::kOrderCount) return Fail("more than 51 order entries");
    const std::string& w = words[i];
    if (w == "end") {
      orders_.push_back(hsc::kOrderEnd);
    } else if (w == "jump") {
      auto n = i + 1 < words.size() ? Number(words[i + 1], 0, hsc::kJumpPositions - 1) : std::nullopt;
      if (!n) return Fail("jump takes an order position 0-48");
      orders_.push_back(static_cast<uint8_t>(hsc::kOrderJump + *n));
      ++i;
    } else {
      auto n = Number(w, 0, hsc::kMaxPatterns - 1);
      if (!n) return Fail("order entry " + w + " is not a pattern (0-49), jump N or end");
      orders_.push_back(static_cast<uint8_t>(*n));
    }
  }
  have_orders_ = true;
  return true;
}

bool Compiler::RowLine(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  size_t digits_end = line.find_first_not_of("0123456789", start);
  std::string row_text = line.substr(start, digits_end - start);
  auto row = Number(row_text, 0, hsc::kRows - 1);
  if (!row) return Fail("row " + row_text + " is not 0-63");
  std::string rest = digits_end == std::string::npos ? std::string() : line.substr(digits_end);
  std::vector<std::string> cells = Split(rest, '|');
  if (cells.size() > static_cast<size_t>(hsc::kChannels)) return Fail("more than nine cells in a row");
  uint8_t* out = patterns_[pattern_].data() + *row * hsc::kRowSize;
  for (size_t ch = 0; ch < cells.size(); ++ch) {
    if (!Cell(cells[ch], out + ch * hsc::kCellSize)) return false;
  }
  return true;
}

bool Compiler::Cell(const std::string& text, uint8_t* cell) {
  std::vector<std::string> tokens = Words(text);
  if (tokens.empty()) return true;
  if (tokens.size() > 2) return Fail("cell \"" + text + "\" has more than a note and an effect");
  uint8_t note = 0;
  uint8_t effect = 0;
  const std::string& n = tokens[0];
  bool instrument = false;
  if (n == "...") {
    note = hsc::kNoNote;
  } else if (n == "off") {
    note = hsc::kPause;
  } else if (n[0] == '@') {
    auto it = instrument_names_.find(n.substr(1));
    if (it == instrument_names_.end()) return Fail("no instrument called " + n.substr(1));
    note = hsc::kInstrumentChange;
    effect = static_cast<uint8_t>(it->second);
    instrument = true;
  } else if (auto byte = NoteByte(n)) {
    note = *byte;
  } else {
    return Fail("bad note " + n);
  }
  if (tokens.size() == 2) {
    if (instrument) return Fail("an instrument change takes no effect");
    if (tokens[1] != "..") {
      auto e = Hex(tokens[1]);
      if (!e) return Fail("bad effect " + tokens[1]);
      effect = static_cast<uint8_t>(*e);
    }
  }
  cell[0] = note;
  cell[1] = effect;
  return true;
}

}  // namespace

bool CompileScore(std::string_view score, std::vector<uint8_t>& module, std::string& error) {
  Compiler compiler;
  return compiler.Run(score, module, error);
}

bool FitModule(std::vector<uint8_t>& module, size_t size, std::string& error) {
  namespace hsc = music::hsc;
  const size_t n = module.size();
  if (!hsc::IsModuleSize(n)) {
    error = std::to_string(n) + " bytes is not a module the player takes (" + std::to_string(hsc::kMinModuleSize) +
            " to " + std::to_string(hsc::kMaxModuleSize) + " bytes: instruments, order list, 1 to 50 patterns)";
    return false;
  }
  if (size != 0 && n > size) {
    error = "the program's tune has " + std::to_string(size) + " bytes (" +
            std::to_string(hsc::PatternCount(size)) + " patterns), and this module has " + std::to_string(n) +
            " (" + std::to_string(hsc::PatternCount(n)) + " patterns)";
    return false;
  }
  const int patterns = hsc::PatternCount(n);
  for (size_t i = 0; i < hsc::kOrderCount; ++i) {
    const uint8_t entry = module[hsc::kOrderOffset + i];
    if (entry < hsc::kOrderJump && entry >= patterns) {
      error = "order position " + std::to_string(i) + " plays pattern " + std::to_string(entry) +
              ", and the module holds " + std::to_string(patterns) + " patterns";
      return false;
    }
  }
  if (size != 0) module.resize(size, 0);
  return true;
}

}  // namespace hsccompose
