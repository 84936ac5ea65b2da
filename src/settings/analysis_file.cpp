#include "settings/analysis_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/mepsc/mepsc_store.h"
#include "foundation/file_start.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/io/file_problem.h"
#include "readers/io/text_lines.h"
#include "readers/open/open_recording.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"

namespace ovn {

SettingsFileLinks file_links;

namespace fs = std::filesystem;

fs::path AnalysisSettingsPath(int task) {
  const std::string_view folder = TaskFolderName(task);
  if (folder.empty() || open_state.DataFileName.empty()) return {};
  return settings_paths.SettingsFolder / folder / (open_state.DataFileName + ".DAT");
}

namespace settings_file {

namespace {

// Bytes that stand in for the file while LoadAnalysisSettingsFromBytes runs.
const std::string_view* g_bytesInPlaceOfFile = nullptr;

const char* kFirstLine = "** Ovantrellium ";

std::string CellTypeName(const std::string& s) {
  return CutChars(s, 255);
}

}  // namespace

// ---- writing ------------------------------------------------------------------

void HeaderText::Add(std::string_view key, std::string_view value) {
  lines_.emplace_back(std::string(key), std::string(value));
}

void HeaderText::AddTaskStart(int task, std::string_view dataNames) {
  AddHeadStart(task, dataNames);
  AddCounts();
  AddPlotBoxes(task);
  AddChannelLines();
}

void HeaderText::AddHeadStart(int task, std::string_view dataNames) {
  Add("HeadSize", "");  // filled in by Assemble
  Add("FileCreated", settings_paths.DataFileDate);
  const int area = cfg.SelBrainArea;
  if (area > 1 && area <= cfg.BrainAreaCount && area <= kMaxBrainAreas) {
    Add("SysArea", CellTypeName(cfg.BrainAreaNames[area]));
    const int c = cfg.SelCellType[area], t = cfg.SelTreatment[area];
    if (c > 1 && c <= cfg.CellTypeCount[area] && c <= kMaxCellTypes)
      Add("CellType", CellTypeName(cfg.CellTypeNames[area][c]));
    if (t > 1 && t <= cfg.TreatmentCount[area] && t <= kMaxCellTypes)
      Add("TreatGr", CellTypeName(cfg.TreatmentNames[area][t]));
  }
  Add("Task", std::to_string(task));
  Add("Data", dataNames);
  Add("DType", "single");
}

void HeaderText::AddCounts() {
  Add("IgnoreNum", std::to_string(std::clamp<int>(view.IgnoredCount, 0, kMaxSections)));
  Add("ROINum", std::to_string(std::clamp<int32_t>(view.RoiCount, 0, kMaxSections)));
}

void HeaderText::AddPlotBoxes(int task) {
  for (int b = 1; b <= 4; ++b)
    Add("PBox" + std::to_string(b), std::to_string(static_cast<uint16_t>(PlotCode(task, b))));
}

void HeaderText::AddChannelLines() {
  if (!open_state.ChannelMapKnown) return;
  Add("NumofADCCh", std::to_string(rec.ChannelCount));
  Add("ADCDt", FormatSetting(rec.SampleInterval, 6, 6));
  // The role lists hold four entries; channels beyond them have no lines.
  const int n = std::clamp<int32_t>(rec.ChannelCount, 0, kRoleSlots);
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    if (rec.VmChannel[i] != kNoChannel) Add("VmCh" + k, std::to_string(rec.VmChannel[i]));
    if (rec.ImChannel[i] != kNoChannel) Add("ImCh" + k, std::to_string(rec.ImChannel[i]));
    if (rec.StimChannel[i] != kNoChannel) Add("StCh" + k, std::to_string(rec.StimChannel[i]));
  }
}

std::string HeaderText::Assemble(const std::vector<float>& sections) const {
  auto render = [&](size_t headSize) {
    std::string t = std::string(kFirstLine) + VersionText + "\r\n";
    for (const auto& [k, v] : lines_) {
      t += k;
      t += '=';
      t += k == "HeadSize" ? std::to_string(headSize) : v;
      t += "\r\n";
    }
    t += "**\r\n";
    return t;
  };
  size_t headSize = kBaseHeadSize;
  std::string text = render(headSize);
  while (text.size() > headSize) {
    headSize = (text.size() + kBaseHeadSize - 1) / kBaseHeadSize * kBaseHeadSize;
    text = render(headSize);
  }
  text.resize(headSize, '\0');
  const size_t at = text.size();
  text.resize(at + 4 * sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    uint32_t u;
    std::memcpy(&u, &sections[i], 4);
    for (int b = 0; b < 4; ++b) text[at + 4 * i + b] = static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  return text;
}

void AddBoolKeys(HeaderText& h, std::span<const BoolKey> keys) {
  for (const BoolKey& b : keys) h.Add(b.key, BoolText(*b.setting));
}

void AppendStepPairs(std::vector<float>& out, const uint8_t* flags, const float* values,
                     int32_t steps) {
  if (!flags || !values) return;
  for (int32_t s = 1; s <= steps; ++s)
    if (flags[s]) {
      out.push_back(static_cast<float>(s));
      out.push_back(values[s]);
    }
}

int32_t CountFlags(const uint8_t* flags, int32_t steps) {
  if (!flags) return 0;
  int32_t n = 0;
  for (int32_t s = 1; s <= steps; ++s) n += flags[s] ? 1 : 0;
  return n;
}

void AppendSampleMarks(std::vector<float>& out) {
  const int ni = std::clamp<int>(view.IgnoredCount, 0, kMaxSections);
  const int nr = std::clamp<int32_t>(view.RoiCount, 0, kMaxSections);
  for (int k = 1; k <= ni; ++k) {
    out.push_back(static_cast<float>(view.IgnoredSections[k].start));
    out.push_back(static_cast<float>(view.IgnoredSections[k].end));
  }
  for (int k = 1; k <= nr; ++k) {
    out.push_back(static_cast<float>(view.RoiRanges[k].start));
    out.push_back(static_cast<float>(view.RoiRanges[k].end));
  }
  for (int k = 1; k <= nr; ++k) out.push_back(static_cast<float>(view.RoiTypes[k]));
}

SettingsWrite WriteAnalysisFile(int task, uint8_t changedFlag, const HeaderText& h,
                                const std::vector<float>& sections) {
  if (!changedFlag) return SettingsWrite::Unchanged;
  const fs::path path = AnalysisSettingsPath(task);
  if (path.empty()) return SettingsWrite::Unchanged;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string reason;
  if (WriteSettingsFile(path, h.Assemble(sections), reason)) return SettingsWrite::Written;
  // A task folder that could not be made is the reason, not the file.
  const bool noFolder = ec && !fs::is_directory(path.parent_path());
  settings_paths.FailedFile = noFolder ? path.parent_path() : path;
  settings_paths.FailedReason = noFolder ? ec.message() : reason;
  return SettingsWrite::Failed;
}

// ---- reading -----------------------------------------------------------------------

bool HasMarks() {
  return view.IgnoredCount > 0 || view.RoiCount > 0;
}

bool FloatToInt(float x, int64_t& out) {
  if (!std::isfinite(x)) return false;
  const double d = std::floor(static_cast<double>(x) + 0.1);
  if (d < -9.0e18 || d > 9.0e18) return false;
  out = static_cast<int64_t>(d);
  return true;
}

ParsedHeader ParseHeader(std::string_view bytes) {
  ParsedHeader h;
  // The header text ends at the first line that is exactly "**"; a line
  // ends with CR LF, CR or LF (an editor may have saved the file with any
  // of them); a zero byte or the end of the file ends the text. A name
  // holding "*" does not end it.
  size_t pos = 0, end = std::string_view::npos;
  std::vector<std::string_view> raw;
  while (pos < bytes.size()) {
    size_t stop = bytes.find_first_of(std::string_view("\r\n\0", 3), pos);
    const std::string_view line =
        bytes.substr(pos, stop == std::string_view::npos ? stop : stop - pos);
    size_t next = stop == std::string_view::npos ? bytes.size() : stop + 1;
    if (stop != std::string_view::npos && bytes[stop] == '\r' && next < bytes.size() &&
        bytes[next] == '\n')
      ++next;
    if (line == "**" && !raw.empty()) {
      end = next;
      break;
    }
    raw.push_back(line);
    if (stop == std::string_view::npos || bytes[stop] == '\0') break;
    pos = next;
  }
  if (raw.empty() || !raw[0].starts_with("** Ovantrellium")) return h;
  h.firstLine = true;
  if (end == std::string_view::npos) return h;
  h.recognised = true;
  h.textBytes = end;
  // Each line is decoded on its own: a byte that is not UTF-8 in one line
  // (a date edited by hand) never changes the names of another.
  for (size_t i = 1; i < raw.size(); ++i) {
    const std::string line = DecodeSettingsLine(raw[i]);
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      h.lines.emplace_back(line, std::string());
    else
      h.lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return h;
}

Reader::Reader(int task, SettingsView& v, const char* label) : win(v), task_(task), label_(label) {}

bool Reader::Open() {
  const fs::path path = AnalysisSettingsPath(task_);
  if (path.empty()) return false;
  if (g_bytesInPlaceOfFile) {
    fileName_ = path.filename().string();
    bytes_.assign(g_bytesInPlaceOfFile->substr(0, kMaxFileBytes));
    DropByteOrderMark();
    header_ = ParseHeader(bytes_);
    return true;
  }
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return false;
  fileName_ = path.filename().string();
  // Only a regular file is read, and its open does not wait (a FIFO in its
  // place is refused at once).
  if (!ReadFileStart(path, kMaxFileBytes, bytes_)) {
    const std::string why = FileProblem(path);
    Fault(why.empty() ? "cannot be read" : why);
    whole_ = true;
    return true;
  }
  readFromFile_ = true;
  DropByteOrderMark();
  header_ = ParseHeader(bytes_);
  return true;
}

void Reader::DropByteOrderMark() {
  // An editor's UTF-8 byte-order mark is not part of the file: the header
  // and HeadSize count from the byte after it.
  if (WithoutByteOrderMark(bytes_).size() != bytes_.size()) bytes_.erase(0, 3);
}

namespace {

// The copy of a refused file beside it, before a save can replace the file:
// "<name>.damaged", the newest such copy. Empty when it cannot be kept.
fs::path KeepRefusedFile(const fs::path& file, const std::string& start) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (!ec && size == start.size()) return KeepDamagedCopy(file, start);
  // Larger than what was read (or changed since): copied from the disk.
  fs::path copy = file;
  copy += ".damaged";
  // Only a regular file is replaced: never written through a link, a FIFO
  // or a device that took the copy's name.
  const fs::file_status there = fs::symlink_status(copy, ec);
  if (fs::exists(there) && !fs::is_regular_file(there)) return {};
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
  return ec ? fs::path() : copy;
}

}  // namespace

bool Reader::Int(std::string_view v, int32_t& out) {
  return ParseInt32(v, out);
}
bool Reader::Real(std::string_view v, float& out) {
  return ParseFloat(v, out);
}

void Reader::Fault(std::string text) {
  faults_.push_back(AtLine(std::move(text)));
}

std::string Reader::AtLine(std::string text) const {
  return lineNo_ == 0 ? text : "line " + std::to_string(lineNo_) + ": " + text;
}

bool Reader::Int(std::string_view v, int32_t& out, int64_t min, int64_t max) {
  int32_t x = 0;
  if (!ParseInt32(v, x) || x < min || x > max) return false;
  out = x;
  return true;
}

void Reader::Edit(const char* edit, float value, int decimals, int width) {
  EditText(edit, FormatSetting(value, width, decimals));
}
void Reader::Edit(const char* edit, int32_t value) {
  EditText(edit, std::to_string(value));
}
void Reader::Check(const char* box, bool on) {
  cfg.CodeChangeGuard = 1;
  win.SetChecked(box, on);
}

bool Reader::ApplyBoolKey(std::string_view key, std::string_view value,
                          std::span<const BoolKey> keys) {
  for (const BoolKey& b : keys)
    if (key == b.key && b.box) {
      *b.setting = IsTrueText(value);
      Check(b.box, *b.setting);
      return true;
    }
  return false;
}
void Reader::ApplyRealEditKey(std::string_view key, std::string_view value,
                              std::span<const RealEditKey> keys) {
  float f = 0;
  for (const RealEditKey& k : keys)
    if (key == k.key && Real(value, f)) {
      *k.setting = f;
      Edit(k.edit, f, k.shown, k.width);
    }
}
void Reader::EditText(const char* edit, const std::string& text) {
  cfg.CodeChangeGuard = 1;
  win.SetEditText(edit, text);
}
SettingsFileReport Reader::FinishCorrections(bool restored, int32_t total) {
  win.ShowCorrCount(total);
  win.SetEnabled("but_correset", total > 0);
  return Finish(restored);
}
void Reader::Combo(const char* combo, int index) {
  cfg.CodeChangeGuard = 1;
  win.SetComboIndex(combo, index);
}

bool Reader::ApplyCommonKey(std::string_view key, std::string_view value) {
  int32_t v = 0;
  if (key == "HeadSize") {
    if (Int(value, v, 0, INT32_MAX)) common.headSize = v;
  } else if (key == "SysArea") {
    cfg.SelBrainArea = 1;
    for (int a = 1; a <= cfg.BrainAreaCount && a <= kMaxBrainAreas; ++a)
      if (cfg.BrainAreaNames[a] == value) cfg.SelBrainArea = a;
    const int a = cfg.SelBrainArea;
    cfg.SelCellType[a] = 1;  // the refilled combos select their first entries
    cfg.SelTreatment[a] = 1;
    Combo("combo_brainarea", a - 1);
    win.SetSwatchColor("rect_brainarea", tables.PaletteMain[(a - 1) % 64]);
    win.FillCellTypeCombos();
  } else if (key == "CellType" || key == "TreatGr") {
    const bool cell = key == "CellType";
    const int a = std::clamp<int32_t>(cfg.SelBrainArea, 1, kMaxBrainAreas);
    const int n =
        std::min<int32_t>(cell ? cfg.CellTypeCount[a] : cfg.TreatmentCount[a], kMaxCellTypes);
    int32_t& sel = cell ? cfg.SelCellType[a] : cfg.SelTreatment[a];
    for (int j = 1; j <= n; ++j)
      if ((cell ? cfg.CellTypeNames : cfg.TreatmentNames)[a][j] == value) sel = j;
    Combo(cell ? "combo_celltype" : "combo_treatment", sel - 1);
    const int c = std::max(sel - 1, 0) % 32;
    win.SetSwatchColor(cell ? "rect_celltype" : "rect_treatment",
                       cell ? tables.PaletteAlt1[c] : tables.PaletteAlt2[c]);
  } else if (key == "Task") {
    // Another task's number, or none, stops the reading.
    if (!ParseInt32(value, v) || v != task_) common.stopped = true;
  } else if (key == "Data") {
    size_t p = 0;
    for (size_t semi; (semi = value.find(';', p)) != std::string_view::npos; p = semi + 1) {
      if (common.names.size() >= kMaxSectionNames) {
        Fault("more than 64 section names; the rest are not read");
        break;
      }
      common.names.emplace_back(value.substr(p, semi - p));
    }
  } else if (key == "IgnoreNum" || key == "ROINum") {
    // A count above the table's 64 is known by its section, which is left out.
    if (Int(value, v, 0, INT32_MAX)) {
      (key == "IgnoreNum" ? common.ignoreNum : common.roiNum) = v;
      (key == "IgnoreNum" ? common.ignoreNumRead : common.roiNumRead) = true;
    }
  } else if (key.size() == 5 && key.starts_with("PBox") && key[4] >= '1' && key[4] <= '4') {
    // Read only with LoadPbox; only a code of a plot the boxes can draw.
    const int box = key[4] - '0';
    if (cfg.LoadPbox && Int(value, v, 1, kPlotTitleCount))
      SetPlotCode(task_, box, static_cast<int16_t>(v));
  } else {
    return false;
  }
  return true;
}

bool Reader::ApplyChannelKey(std::string_view key, std::string_view value, int maxIndex) {
  const bool vm = key.starts_with("VmCh"), im = key.starts_with("ImCh");
  if (!vm && !im) return false;
  int32_t i = 0, v = 0;
  // Lines of further channels are the writer's and passed over, and a key
  // without a channel number is no key of the file.
  if (!Int(key.substr(4), i, 0, INT32_MAX)) return false;
  if (i >= maxIndex) return true;
  // Only a channel the recording has.
  if (!Int(value, v, 0, rec.ChannelCount - 1)) return true;
  (vm ? rec.VmChannel : rec.ImChannel)[i] = v;
  open_state.ChannelMapKnown = 1;
  return true;
}

bool Reader::SectionsReadable() {
  if (!header_.recognised || common.stopped) return false;
  // Sections were announced (the callers ask only then): they need both.
  if (common.headSize == 0) Fault("the header gives no HeadSize: its sections are left out");
  if (common.names.empty()) Fault("the header names no sections (Data=): they are left out");
  if (common.headSize == 0 || common.names.empty()) return false;
  if (common.headSize < 0 || common.headSize % 4 != 0 ||
      static_cast<uint64_t>(common.headSize) < header_.textBytes ||
      static_cast<uint64_t>(common.headSize) > bytes_.size()) {
    Fault("HeadSize=" + std::to_string(common.headSize) +
          " does not fit the file: its sections are left out");
    return false;
  }
  return true;
}

void Reader::NothingAnnounced() {
  // Counts of 0 over section data: what the sections hold would be lost at
  // the next save.
  const int64_t head = common.headSize;
  if (!header_.recognised || common.stopped || head <= 0 || head % 4 != 0 ||
      static_cast<uint64_t>(head) < header_.textBytes ||
      static_cast<uint64_t>(head) >= bytes_.size())
    return;
  // Bytes that make no whole value are passed over, as after the sections.
  const size_t after = bytes_.size() - static_cast<size_t>(head);
  if (after < 4) return;
  Fault("the file holds " + std::to_string(after / 4) +
        " values of section data that its header does not announce: no section is applied");
}

bool Reader::ReadSections(std::vector<Plan> plans) {
  const size_t pos = static_cast<size_t>(common.headSize);
  // The counts of the header size the sections; the file must hold exactly
  // what they announce. A count too large would take the next section's
  // values, one too small would shift every later section: either way no
  // section is applied.
  uint64_t announced = 0;
  for (const std::string& name : common.names)
    for (const Plan& p : plans)
      if (name == p.name && !p.rest) {
        if (p.count < 0) {
          Fault("section " + name + ": count " + std::to_string(p.count) +
                " is negative; no section is applied");
          return false;
        }
        const uint64_t n = static_cast<uint64_t>(p.count) * static_cast<uint64_t>(p.width);
        announced = n > (UINT64_MAX >> 3) - announced ? (UINT64_MAX >> 3) : announced + n;
      }
  const uint64_t held = (bytes_.size() - pos) / 4;
  for (Plan& p : plans)
    if (p.rest) {
      // This section takes the values the file holds beyond the counted
      // sections, so the file's size alone gives its length and no longer
      // checks the counts. That holds only while nothing counted follows
      // it: named before a counted section, its length would set where that
      // section begins, and a file cut short would shift every later
      // section by the values it lacks. A counted section named twice would
      // take its second copy from this section's values.
      for (const Plan& q : plans) {
        const auto times = std::count(common.names.begin(), common.names.end(), q.name);
        if (!q.rest && q.count > 0 && times > 1) {
          Fault(std::string("section ") + q.name + " is named " + std::to_string(times) +
                " times while section " + p.name + " has no count: no section is applied");
          return false;
        }
      }
      const auto first = std::find(common.names.begin(), common.names.end(), p.name);
      for (auto later = first; later != common.names.end(); ++later)
        for (const Plan& q : plans)
          if (!q.rest && q.count > 0 && *later == q.name) {
            Fault(std::string("section ") + p.name + " has no count and is named before section " +
                  q.name + ": where that section begins is not known; no section is applied");
            return false;
          }
      // A file that does not name the section holds none of it: values
      // beyond the counted sections are then a damage the total shows.
      const bool named = first != common.names.end();
      p.count = static_cast<int64_t>(named && held > announced ? (held - announced) / p.width : 0);
      p.capacity = p.count;
      announced += static_cast<uint64_t>(p.count) * static_cast<uint64_t>(p.width);
      // A length no table of it has: the file was cut short (or grew).
      if (named && !p.sizes.empty() &&
          std::find(p.sizes.begin(), p.sizes.end(), p.count) == p.sizes.end()) {
        std::string sizes;
        for (size_t k = 0; k < p.sizes.size(); ++k)
          sizes += (k == 0                    ? ""
                    : k + 1 == p.sizes.size() ? " or "
                                              : ", ") +
                   std::to_string(p.sizes[k]);
        Fault(std::string("section ") + p.name + " holds " + std::to_string(p.count) +
              " values, where its tables hold " + sizes + ": no section is applied");
        return false;
      }
    }
  const size_t stray = (bytes_.size() - pos) % 4;
  if (held != announced) {
    Fault("the section counts of its header announce " + std::to_string(announced) +
          " values, the file holds " + std::to_string(held) +
          (stray ? " values and " + std::to_string(stray) + " byte(s)" : std::string()) +
          ": no section is applied");
    return false;
  }
  // Bytes after the announced values that make no whole value (an editor's
  // line end) are passed over: the sections before them are whole.
  // Sections left out for a count above their table, by count and capacity.
  struct TooLarge {
    int64_t count, capacity;
    std::string names;
  };
  std::vector<TooLarge> tooLarge;
  std::vector<bool> seen(plans.size(), false);
  size_t at = pos;
  for (const std::string& name : common.names) {
    size_t k = 0;
    while (k < plans.size() && name != plans[k].name) ++k;
    if (k == plans.size()) continue;  // a section this reader does not know: nothing read
    const Plan& p = plans[k];
    const bool again = seen[k];
    seen[k] = true;
    // The values after the counted sections belong to the section without
    // a count where it is first named (no section named after it holds
    // values). Named again, it reads nothing.
    if (p.rest && again) continue;
    const uint64_t floats = static_cast<uint64_t>(p.count) * static_cast<uint64_t>(p.width);
    // Whatever the names and counts, nothing is read past the file's end.
    if (p.count < 0 || floats > (bytes_.size() - at) / 4 ||
        floats / static_cast<uint64_t>(std::max(p.width, 1)) != static_cast<uint64_t>(p.count)) {
      Fault("section " + name + " runs past the end of the file: no section is applied");
      return false;
    }
    if (p.count > p.capacity) {
      auto t = std::find_if(tooLarge.begin(), tooLarge.end(), [&](const TooLarge& x) {
        return x.count == p.count && x.capacity == p.capacity;
      });
      if (t == tooLarge.end())
        tooLarge.push_back({p.count, p.capacity, name});
      else
        t->names += ", " + name;
      at += static_cast<size_t>(floats) * 4;
      continue;
    }
    if (p.out) {
      p.out->resize(static_cast<size_t>(floats));
      for (size_t i = 0; i < floats; ++i) {
        uint32_t u = 0;
        for (int b = 0; b < 4; ++b)
          u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at + 4 * i + b])) << (8 * b);
        std::memcpy(&(*p.out)[i], &u, 4);
      }
    }
    at += static_cast<size_t>(floats) * 4;
  }
  for (const TooLarge& t : tooLarge)
    Fault("section" + std::string(t.names.find(',') == std::string::npos ? " " : "s ") + t.names +
          ": count " + std::to_string(t.count) + " is above the " + std::to_string(t.capacity) +
          " its table holds; left out");
  for (size_t k = 0; k < plans.size(); ++k)
    if (!seen[k] && plans[k].count > 0)
      Fault(std::string("section ") + plans[k].name + " is announced but missing");
  return true;
}

namespace {

// Why a stored (start, end) pair is left out, or Kept.
enum class MarkFault { Kept, Outside, NotANumber, Reversed };

// The marks left out, counted by reason.
struct LeftOut {
  int outside = 0, notANumber = 0, reversed = 0;
  void Count(MarkFault f) {
    if (f == MarkFault::Outside) ++outside;
    if (f == MarkFault::NotANumber) ++notANumber;
    if (f == MarkFault::Reversed) ++reversed;
  }
};

// Keeps the (start, end) pairs that `inside` accepts, in order, at most 64;
// returns their number and counts the others in `bad`.
template <class Section, class Inside>
int KeepSections(const std::vector<float>& pairs, Section* table, Inside inside, LeftOut& bad) {
  int n = 0;
  for (size_t i = 0; i + 1 < pairs.size() && n < kMaxSections; i += 2) {
    const MarkFault f = inside(pairs[i], pairs[i + 1], table[n + 1]);
    if (f == MarkFault::Kept)
      ++n;
    else
      bad.Count(f);
  }
  return n;
}

// The same for ranges of interest with their types (entry 1..64 of the
// acute-treatment list, or 0); a range of another type counts in `badType`.
template <class Section, class Inside>
int KeepRanges(const std::vector<float>& pairs, const std::vector<float>& types, Section* table,
               Inside inside, LeftOut& bad, int& badType) {
  int n = 0;
  for (size_t i = 0; i + 1 < pairs.size() && n < kMaxSections; i += 2) {
    int64_t type = 0;
    const bool typed = i / 2 < types.size() ? FloatToInt(types[i / 2], type) : true;
    if (!typed || type < 0 || type > kMaxAcuteTreatments) {
      ++badType;
      continue;
    }
    const MarkFault f = inside(pairs[i], pairs[i + 1], table[n + 1]);
    if (f == MarkFault::Kept)
      view.RoiTypes[++n] = static_cast<uint8_t>(type);
    else
      bad.Count(f);
  }
  return n;
}

// One line per reason: "<n> <marks> <reason>, left out".
void NameLeftOut(Reader& r, const LeftOut& bad, const char* marks) {
  const auto say = [&](int n, const char* why) {
    if (n) r.Fault(std::to_string(n) + " " + marks + " " + why + ", left out");
  };
  say(bad.outside, "outside the recording");
  say(bad.notANumber, "with a start or end that is not a number");
  say(bad.reversed, "ending before they start");
}

}  // namespace

template <class Section, class Inside>
void Reader::CommitMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                         const std::vector<float>& types, Section* ignored, Section* ranges,
                         Inside inside, void (*merge)(int32_t)) {
  LeftOut badIgnored, badRois;
  int badTypes = 0;
  const int n = KeepSections(ignore, ignored, inside, badIgnored);
  const int rois = KeepRanges(roi, types, ranges, inside, badRois, badTypes);
  view.IgnoredCount = static_cast<uint8_t>(n);
  view.RoiCount = rois;
  marksCommitted_ = true;
  NameLeftOut(*this, badIgnored, "ignored section(s)");
  NameLeftOut(*this, badRois, "range(s) of interest");
  if (badTypes)
    Fault(std::to_string(badTypes) + " range(s) of interest of a type that is not 0.." +
          std::to_string(kMaxAcuteTreatments) + ", left out");
  if (n > 1) merge(n);
}

void Reader::CommitSampleMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                               const std::vector<float>& types, int64_t samples) {
  CommitMarks(
      ignore, roi, types, view.IgnoredSections, view.RoiRanges,
      [&](float a, float b, SampleSection& out) {
        if (std::isnan(a) || std::isnan(b)) return MarkFault::NotANumber;
        int64_t s = 0, e = 0;
        if (!FloatToInt(a, s) || !FloatToInt(b, e))  // an infinity or beyond any position
          return a > b ? MarkFault::Reversed : MarkFault::Outside;
        if (s > e) return MarkFault::Reversed;
        if (s < 0 || e >= samples) return MarkFault::Outside;
        out.start = static_cast<int32_t>(s);
        out.end = static_cast<int32_t>(e);
        return MarkFault::Kept;
      },
      MergeIgnoreSections);
}

void Reader::CommitTimeMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                             const std::vector<float>& types, double duration) {
  CommitMarks(
      ignore, roi, types, view.IgnoredTimeSections, view.RoiTimeRanges,
      [&](float a, float b, TimeSection& out) {
        if (std::isnan(a) || std::isnan(b)) return MarkFault::NotANumber;
        if (a > b) return MarkFault::Reversed;
        if (!std::isfinite(a) || !std::isfinite(b) || a < 0 || b > duration)
          return MarkFault::Outside;
        out.start = a;
        out.end = b;
        return MarkFault::Kept;
      },
      MergeIgnoreSectionsTime);
}

bool Reader::ApplyHeader(int channelLines,
                         const std::function<void(std::string_view, std::string_view)>& taskKey) {
  // The header's first line is line 1; its key lines follow it.
  lineNo_ = 1;
  for (const auto& [key, value] : header_.lines) {
    ++lineNo_;
    if (ApplyCommonKey(key, value)) {
      if (common.stopped) {
        lineNo_ = 0;
        return false;
      }
      continue;
    }
    if (ApplyChannelKey(key, value, channelLines)) continue;
    taskKey(key, value);
  }
  lineNo_ = 0;
  return true;
}

bool Reader::ReadStepFile(const std::vector<StepSection>& sections, const int64_t* counts,
                          int32_t steps, int64_t samples) {
  int64_t announced = common.ignoreNum + common.roiNum;
  for (const StepSection& s : sections) announced += counts[s.count];
  if (announced == 0) {
    NothingAnnounced();
    // The file holds no ignored section and no range of interest: neither
    // does the recording, also when the reader runs over the user's marks
    // ("Load last settings" switched on).
    if (common.MarksCounted()) CommitSampleMarks({}, {}, {}, samples);
    return false;
  }
  if (!SectionsReadable()) return false;
  std::vector<float> ignore, roi, types;
  std::vector<std::vector<float>> pairs(sections.size());
  std::vector<Plan> plans = {{"ignoresect", common.ignoreNum, 2, kMaxSections, &ignore},
                             {"roisect", common.roiNum, 2, kMaxSections, &roi},
                             {"roitype", common.roiNum, 1, kMaxSections, &types}};
  for (size_t k = 0; k < sections.size(); ++k)
    plans.push_back({sections[k].name, counts[sections[k].count], 2, steps, &pairs[k]});
  if (!ReadSections(plans)) return false;
  // Sections that share a count (a flag) are restored together or not at all.
  for (size_t k = 0; k < sections.size(); ++k)
    for (size_t j = 0; j < sections.size(); ++j)
      if (sections[j].count == sections[k].count &&
          pairs[j].size() !=
              static_cast<size_t>(2 * std::max<int64_t>(counts[sections[j].count], 0)))
        pairs[k].clear();
  CommitSampleMarks(ignore, roi, types, samples);
  int32_t applied = 0;
  for (size_t k = 0; k < sections.size(); ++k)
    applied +=
        CommitStepPairs(sections[k].name, pairs[k], steps, sections[k].flags, sections[k].values);
  return applied > 0 || HasMarks();
}

int32_t Reader::CommitStepPairs(const char* name, const std::vector<float>& pairs, int32_t steps,
                                uint8_t* flags, float* values) {
  if (!values) return 0;
  int32_t applied = 0, bad = 0;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    int64_t s = 0;
    if (!FloatToInt(pairs[i], s) || s < 1 || s > steps || !std::isfinite(pairs[i + 1])) {
      ++bad;
      continue;
    }
    if (flags) flags[s] = 1;
    values[s] = pairs[i + 1];
    ++applied;
  }
  if (bad)
    Fault("section " + std::string(name) + ": " + std::to_string(bad) +
          " correction(s) of steps the recording does not have, left out");
  return applied;
}

SettingsFileReport Reader::Report(SettingsFileOutcome outcome) {
  cfg.CodeChangeGuard = 0;
  SettingsFileReport r;
  r.outcome = outcome;
  r.faults = std::move(faults_);
  if (whole_) {
    r.outcome = SettingsFileOutcome::Damaged;
    r.message = "The analysis settings file " + fileName_ + " is damaged:";
    for (const std::string& f : r.faults) r.message += "\r" + f;
    r.message += "\rNone of its settings were applied; the settings in force are kept.";
  } else if (!r.faults.empty()) {
    // What was left out of the sections, once each, in file order.
    r.message = "The analysis settings file " + fileName_ + " holds sections that are not used:";
    for (const std::string& f : r.faults) r.message += "\r" + f;
  }
  if (!r.faults.empty() && readFromFile_) {
    r.damagedCopy = KeepRefusedFile(AnalysisSettingsPath(task_), bytes_);
    r.message += r.damagedCopy.empty() ? "\rNo copy of it could be kept; the next save replaces it."
                                       : "\rIt is kept as " + r.damagedCopy.string() + ".";
  }
  return r;
}

SettingsFileReport Reader::Finish(bool restored) {
  // Sections the file replaced (the user's, when "Load last settings" was
  // switched on over them) are no longer drawn as ignored.
  if (restored) {
    win.SetLabelColor(label_, kBlue);
    if (view.IgnoredCount > 0 || marksCommitted_) win.SetIgnoredSectionColors(kIgnoreColor);
    win.SetEnabled("m_mepscclearignored", view.IgnoredCount > 0);
    win.SetEnabled("m_mepscclearroi", view.RoiCount > 0);
  } else {
    win.SetLabelColor(label_, kBlack);
    if (marksCommitted_) win.SetIgnoredSectionColors(kIgnoreColor);
  }
  return Report(common.stopped ? SettingsFileOutcome::OtherTask
                : restored     ? SettingsFileOutcome::Restored
                               : SettingsFileOutcome::HeaderOnly);
}

SettingsFileReport Reader::NotRecognised() {
  if (header_.firstLine) {
    Fault("the header has no end line: the file is cut short");
    whole_ = true;
  }
  win.SetLabelColor(label_, kBlack);
  return Report(SettingsFileOutcome::NotRecognised);
}

std::optional<SettingsFileReport> Reader::OpenHeader(bool blackWhenMissing) {
  if (!Open()) {
    if (blackWhenMissing) win.SetLabelColor(label_, kBlack);
    return Missing();
  }
  if (!recognised()) return NotRecognised();
  return std::nullopt;
}

SettingsFileReport Reader::Missing() {
  return Report(SettingsFileOutcome::Missing);
}

}  // namespace settings_file

SettingsFileReport LoadAnalysisSettingsFromBytes(int task, std::string_view bytes,
                                                 SettingsView& view) {
  settings_file::g_bytesInPlaceOfFile = &bytes;
  SettingsFileReport r = LoadAnalysisSettings(task, view);
  settings_file::g_bytesInPlaceOfFile = nullptr;
  return r;
}

}  // namespace ovn
