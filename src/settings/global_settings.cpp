#include "settings/global_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "foundation/file_start.h"
#include "foundation/settings.h"
#include "foundation/tables.h"
#include "foundation/task.h"
#include "foundation/text.h"
#include "readers/io/text_lines.h"
#include "settings/settings_edits.h"
#include "settings/settings_io.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

// ---- the key model -----------------------------------------------------------

// The smallest window the settings file gives.
constexpr int kLeastDeskWidth = 400, kLeastDeskHeight = 300;

enum class Form : uint8_t { Bool, Int, Real };
enum class Ctl : uint8_t { None, Edit, IntEdit, Check, Menu, Combo };

// One key=value line of a settings section: the setting it holds (exactly one
// of u8, i32, f32), how it is written, and the control(s) that show it.
struct KeyRow {
  const char* key;
  Form form;
  int width = 0, decimals = 0;            // reals: written width:decimals
  int shownWidth = 0, shownDecimals = 0;  // reals: width:decimals of the edits' text
  uint8_t* (*u8)() = nullptr;
  int32_t* (*i32)() = nullptr;
  float* (*f32)() = nullptr;
  Ctl ctl = Ctl::None;
  const char* control = nullptr;
  const char* control2 = nullptr;                  // a second edit showing the same value
  int32_t minInt = INT32_MIN, maxInt = INT32_MAX;  // integers outside are ignored on reading
};

KeyRow Bool(const char* key, uint8_t* (*ref)(), Ctl ctl, const char* control) {
  KeyRow r{key, Form::Bool};
  r.u8 = ref;
  r.ctl = ctl;
  r.control = control;
  return r;
}
KeyRow Real(const char* key, int w, int d, int shownW, int shownD, float* (*ref)(),
            const char* edit, const char* edit2 = nullptr) {
  KeyRow r{key, Form::Real, w, d, shownW, shownD};
  r.f32 = ref;
  r.ctl = Ctl::Edit;
  r.control = edit;
  r.control2 = edit2;
  return r;
}
KeyRow IntEdit(const char* key, int32_t* (*ref)(), const char* edit) {
  KeyRow r{key, Form::Int};
  r.i32 = ref;
  r.ctl = Ctl::IntEdit;
  r.control = edit;
  return r;
}
KeyRow Combo(const char* key, uint8_t* (*u8)(), int32_t* (*i32)(), const char* combo,
             int32_t items) {
  KeyRow r{key, Form::Int};
  r.u8 = u8;
  r.i32 = i32;
  r.ctl = Ctl::Combo;
  r.control = combo;
  r.minInt = 1;
  r.maxInt = items;
  return r;
}

#define S(x) [] { return &cfg.x; }

const KeyRow kIVKeys[] = {
    Real("IVResistLimit", 6, 2, 6, 1, S(IVResistLimit), "ed_ivresistlimit"),
    Bool("IVSpikeVm", S(IVSpikeVm), Ctl::Menu, "m_ivdrawvm"),
    Bool("IVSpike1stDer", S(IVSpike1stDer), Ctl::Menu, "m_ivdraw1st"),
    Bool("IVSpike2ndDer", S(IVSpike2ndDer), Ctl::Menu, "m_ivdraw2nd"),
    Real("IVResistMid", 6, 2, 6, 1, S(IVResistMid), "ed_resistmidpoint"),
    Real("IVVsagMid", 6, 2, 6, 1, S(IVVsagMid), "ed_vsagmidpoint"),
    IntEdit("IVSpNumLimit", S(IVSpNumLimit), "ed_spnumlimit"),
    Real("IVCSpikeLimit", 6, 2, 6, 1, S(IVCSpikeLimit), "ed_cumspikelimit"),
    Bool("Fit2Resist", S(Fit2Resist), Ctl::Check, "cb_fitresistdouble"),
    Bool("Fit2Vsag", S(Fit2Vsag), Ctl::Check, "cb_fitvsagdouble"),
    Bool("SpCountWeight", S(SpCountWeight), Ctl::Check, "cb_spikecountweight"),
};

// MAlgorithm is applied by hand (its fallback to 1); MBiExponent has further effects.
const KeyRow kMepscKeys[] = {
    Combo("MAlgorithm", S(MAlgorithm), nullptr, "combo_mepscalg", 3),
    Real("MEstimNoise", 6, 2, 6, 1, S(MEstimNoise), "ed_mepscestimnoise"),
    Real("MMaxRiseTime", 6, 2, 6, 1, S(MMaxRiseTime), "ed_maxmepscrisetime"),
    Real("MMaxDecayTime", 6, 2, 6, 1, S(MMaxDecayTime), "ed_maxmepscdecaytime"),
    IntEdit("MSmoothOrder", S(MSmoothOrder), "ed_mepscsmooth"),
    Real("MIEIHstMax", 6, 2, 6, 1, S(MIEIHstMax), "ed_ieihistmax"),
    Real("MIEIHstBin", 6, 2, 6, 2, S(MIEIHstBin), "ed_ieihistbin"),
    Real("MAmpHstMax", 6, 2, 6, 1, S(MAmpHstMax), "ed_amphistmax"),
    Real("MAmpHstBin", 6, 2, 6, 2, S(MAmpHstBin), "ed_amphistbin"),
    Bool("MEstimNoiseAllowed", S(MEstimNoiseAllowed), Ctl::Check, "cb_estimmepscnoise"),
    Bool("MOutwardCurr", S(MOutwardCurr), Ctl::Check, "cb_mipsc"),
    Bool("MBiExponent", S(MBiExponent), Ctl::Check, "cb_mepscbiexp"),
    Bool("MSavGolSmooth", S(MSavGolSmooth), Ctl::Check, "cb_mepscsavgol"),
    Bool("MIEIHistParzen", S(MIEIHistParzen), Ctl::Check, "cb_ieihistparzen"),
    Bool("MAmpHistParzen", S(MAmpHistParzen), Ctl::Check, "cb_amphistparzen"),
    Bool("Show20Evs", S(Show20Evs), Ctl::Menu, "m_show20traces"),
    Bool("AverageEvs", S(AverageEvs), Ctl::Menu, "m_averageepsc"),
};

const KeyRow kSpTKeys[] = {
    Combo("SDFType", nullptr, S(SDFType), "combo_sdftype", 5),
    Real("SDFWidth", 6, 3, 6, 2, S(SDFWidth), "ed_sptsdfw", "ed_measdfw"),
    Real("SDFDt", 5, 1, 5, 1, S(SDFDt), "ed_sptsdfdt", "ed_measdfdt"),
    Real("MaxIntraB", 6, 3, 6, 2, S(MaxIntraB), "ed_sptmaxintraburst", "ed_meamaxintraburst"),
    Real("MinInterB", 6, 3, 6, 2, S(MinInterB), "ed_sptmininterburst"),
    IntEdit("MinSpInB", S(MinSpInB), "ed_sptmininbspnum"),
    Combo("BAlgorithm", nullptr, S(BAlgorithm), "combo_sptburstalg", 3),
    Real("MaxISIH", 6, 3, 6, 2, S(MaxISIH), "ed_sptmaxisihist"),
    Real("BinISIH", 6, 2, 6, 1, S(BinISIH), "ed_sptbinisihist"),
    Bool("ISIHistParzen", S(ISIHistParzen), Ctl::Check, "cb_isihistparzen"),
};

const KeyRow kMEAKeys[] = {
    Bool("SoftTh", S(SoftTh), Ctl::Check, "cb_measoftth"),
};

// Global switches of the first section that are plain menu ticks.
const KeyRow kGlobalTicks[] = {
    Bool("SaveSettings", S(SaveSettings), Ctl::Menu, "m_savesettings"),
    Bool("LoadSettings", S(LoadSettings), Ctl::Menu, "m_loadsettings"),
    Bool("ParamExplain", S(ParamExplain), Ctl::Menu, "m_paramexplain"),
    Bool("LoadPbox", S(LoadPbox), Ctl::Menu, "m_loadpbox"),
};

#undef S

template <size_t N>
const KeyRow* FindRow(const KeyRow (&rows)[N], std::string_view key) {
  for (const KeyRow& r : rows)
    if (key == r.key) return &r;
  return nullptr;
}

const KeyRow* FindAnyRow(std::string_view key) {
  if (const KeyRow* r = FindRow(kGlobalTicks, key)) return r;
  if (const KeyRow* r = FindRow(kIVKeys, key)) return r;
  if (const KeyRow* r = FindRow(kMepscKeys, key)) return r;
  if (const KeyRow* r = FindRow(kSpTKeys, key)) return r;
  return FindRow(kMEAKeys, key);
}

std::string ValueText(const KeyRow& r) {
  switch (r.form) {
    case Form::Bool:
      return BoolText(*r.u8() != 0);
    case Form::Int:
      return std::to_string(r.u8 ? static_cast<int32_t>(*r.u8()) : *r.i32());
    case Form::Real:
      return FormatSetting(*r.f32(), r.width, r.decimals);
  }
  return {};
}

void ShowControl(const KeyRow& r, SettingsView& view) {
  switch (r.ctl) {
    case Ctl::None:
      return;
    case Ctl::Menu:
      view.SetChecked(r.control, *r.u8() != 0);
      return;
    case Ctl::Check:
      cfg.CodeChangeGuard = 1;
      view.SetChecked(r.control, *r.u8() != 0);
      return;
    case Ctl::Combo: {
      cfg.CodeChangeGuard = 1;
      const int32_t v = r.u8 ? *r.u8() : *r.i32();
      view.SetComboIndex(r.control, v - 1);
      return;
    }
    case Ctl::IntEdit:
    case Ctl::Edit:
      // Integers in plain decimal, reals with the edit's decimals.
      for (const char* edit : {r.control, r.control2}) {
        if (!edit) continue;
        cfg.CodeChangeGuard = 1;
        view.SetEditText(edit, r.form == Form::Real
                                   ? FormatSetting(*r.f32(), r.shownWidth, r.shownDecimals)
                                   : ValueText(r));
      }
      return;
  }
}

// Applies one value to its row; false when it does not parse (nothing changes).
bool ApplyRow(const KeyRow& r, std::string_view value, SettingsView& view) {
  switch (r.form) {
    case Form::Bool:
      *r.u8() = IsTrueText(value) ? 1 : 0;
      break;
    case Form::Int: {
      int32_t v = 0;
      if (!ParseInt32(value, v) || v < r.minInt || v > r.maxInt) return false;
      if (r.u8)
        *r.u8() = static_cast<uint8_t>(v);
      else
        *r.i32() = v;
      break;
    }
    case Form::Real: {
      float v = 0;
      // Taken as read.
      if (!ParseFloat(value, v)) return false;
      *r.f32() = v;
      break;
    }
  }
  ShowControl(r, view);
  return true;
}

// ---- writing ---------------------------------------------------------------------

class LineWriter {
 public:
  void Line(std::string_view s = {}) {
    text_.append(s);
    text_.append("\r\n");
  }
  void Key(std::string_view key, std::string_view value) {
    text_.append(key);
    text_.push_back('=');
    Line(value);
  }
  template <size_t N>
  void Rows(const KeyRow (&rows)[N]) {
    for (const KeyRow& r : rows) Key(r.key, ValueText(r));
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return n >= 0 && n < 10 ? "0" + s : s;
}

// ---- reading of indexed lines ------------------------------------------------------

// The two-character index at 1-based position `pos` of the line, within lo..hi.
bool IndexIn(std::string_view line, size_t pos, int lo, int hi, int& out) {
  if (line.size() < pos + 1) return false;
  int32_t v = 0;
  if (!ParseInt32(line.substr(pos - 1, 2), v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string_view From(std::string_view line, size_t pos) {
  return line.size() >= pos ? line.substr(pos - 1) : std::string_view{};
}

std::string ListName(std::string_view v) {
  return CutChars(v, 255);
}

// Lines by prefix; true when the line was one of them (applied or not).
// Indexes beyond the lists' capacities, and values the program cannot
// hold, leave the line unused.
bool ApplyIndexedLine(std::string_view line, std::string_view value) {
  int a = 0, b = 0;
  int32_t v = 0;
  if (line.starts_with("SelFilter")) {
    if (IndexIn(line, 11, 1, kTaskCount, a) && ParseInt32(From(line, 14), v) && v >= 1 &&
        v <= cfg.BuiltinFilterCount[a] + kCustomFilters)
      cfg.SelFilter[a] = v;
    return true;
  }
  if (line.starts_with("Filter")) {
    // The entry number only has to be one: entries take the order of the file.
    if (!IndexIn(line, 8, 1, kTaskCount, a) || !IndexIn(line, 11, INT32_MIN, INT32_MAX, b))
      return true;
    // The description ends at the first "|". Whatever follows is the
    // pattern, however short: the filter dialog takes "*" (and, through
    // "Change", an empty pattern), and such a filter comes back too.
    const std::string_view f = From(line, 14);
    const size_t bar = f.find('|');
    if (bar == std::string_view::npos) return true;
    if (cfg.CustomFilterCount[a] >= kCustomFilters) return true;
    const int n = ++cfg.CustomFilterCount[a];
    cfg.CustomFilterDesc[a][n - 1] = ListName(f.substr(0, bar));
    cfg.CustomFilterPattern[a][n - 1] = ListName(f.substr(bar + 1));
    return true;
  }
  if (line.starts_with("PlotBox")) {
    // Slots 1..8 of a task; boxes 1..4 are the ones shown and written.
    if (IndexIn(line, 9, 1, kTaskCount, a) && IndexIn(line, 12, 1, kPlotSlots, b) &&
        ParseInt32(value, v) && v >= 1 && v <= kPlotTitleCount)
      SetPlotCode(a, b, static_cast<int16_t>(v));
    return true;
  }
  if (line.starts_with("BrainSys")) {
    if (IndexIn(line, 10, 1, kMaxBrainAreas, a)) {
      cfg.BrainAreaCount = a;
      cfg.BrainAreaNames[a] = ListName(From(line, 13));
    }
    return true;
  }
  const bool cell = line.starts_with("CellType"), treat = line.starts_with("TreatmGr");
  if (cell || treat) {
    if (IndexIn(line, 10, 1, kMaxBrainAreas, a) && IndexIn(line, 13, 1, kMaxCellTypes, b)) {
      (cell ? cfg.CellTypeCount : cfg.TreatmentCount)[a] = b;
      (cell ? cfg.CellTypeNames : cfg.TreatmentNames)[a][b] = ListName(From(line, 16));
    }
    return true;
  }
  if (line.starts_with("AcTreatm")) {
    if (IndexIn(line, 10, 1, kMaxAcuteTreatments, a)) {
      cfg.AcuteTreatCount = a;
      cfg.AcuteTreatNames[a] = ListName(From(line, 13));
    }
    return true;
  }
  return false;
}

// The lengths of the named lists before a file is read.
struct ListLengths {
  int32_t areas, acute;
  int32_t cellTypes[kMaxBrainAreas + 1], treatments[kMaxBrainAreas + 1];
};

ListLengths CurrentListLengths() {
  ListLengths l{cfg.BrainAreaCount, cfg.AcuteTreatCount, {}, {}};
  for (int a = 1; a <= kMaxBrainAreas; ++a) {
    l.cellTypes[a] = cfg.CellTypeCount[a];
    l.treatments[a] = cfg.TreatmentCount[a];
  }
  return l;
}

// A list's length is the index of its last line read. In a file that ends
// inside a list line (its last line has no line end), the entries after
// that line were never read: the list keeps at least its length before
// reading, so those entries keep their start values rather than being
// dropped (and left out of the file written at close). `last` is the
// unended last line (its key possibly cut too); `lastRead` is the last key
// line read, which gives the area of a cell-type line cut before its index.
void KeepListsAtTheCut(std::string_view last, std::string_view lastRead,
                       const ListLengths& before) {
  const auto of = [&](std::string_view prefix) {
    return last.starts_with(prefix) || (!last.empty() && prefix.starts_with(last));
  };
  const auto keep = [](int32_t& count, int32_t start) { count = std::max(count, start); };
  if (of("AcTreatm")) {
    keep(cfg.AcuteTreatCount, before.acute);
    return;
  }
  const bool area = of("BrainSys"), cell = of("CellType"), treat = of("TreatmGr");
  if (!area && !cell && !treat) return;
  keep(cfg.BrainAreaCount, before.areas);
  int a = 0;
  if (!IndexIn(last, 10, 1, kMaxBrainAreas, a) && !IndexIn(lastRead, 10, 1, kMaxBrainAreas, a))
    return;
  if (area || cell) keep(cfg.CellTypeCount[a], before.cellTypes[a]);
  keep(cfg.TreatmentCount[a], before.treatments[a]);
}

}  // namespace

void ApplyBiExponentEffects(SettingsView& view) {
  const bool bi = cfg.MBiExponent != 0;
  cfg.MFitExpCount = bi ? 2 : 1;
  view.SetEnabled("m_mepscbiexptau1", bi);
  view.SetEnabled("m_mepscbiexptau2", bi);
  view.SetEnabled("m_mepscdecaytau", !bi);
  for (int box = 1; box <= 4; ++box) {
    const int16_t code = PlotCode(2, box);
    int16_t next = code;
    if (bi && code == kPlotMepscDecayTau) next = kPlotMepscBiexpRiseTau;
    if (!bi && (code == kPlotMepscBiexpRiseTau || code == kPlotMepscBiexpDecayTau))
      next = kPlotMepscDecayTau;
    if (next != code) {
      SetPlotCode(2, box, next);
      view.SetPlotAutoscale(box);
    }
  }
}

namespace {

// The last line when it has no line end (it is read as any other line).
std::string_view UnendedLastLine(std::string_view bytes) {
  if (bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r') return {};
  const size_t end = bytes.find_last_of("\r\n");
  return end == std::string_view::npos ? bytes : bytes.substr(end + 1);
}

}  // namespace

void ApplyGlobalSettingsText(std::string_view bytes, SettingsView& view) {
  // An editor's UTF-8 byte-order mark is not text of the file.
  bytes = WithoutByteOrderMark(bytes);
  const std::string unended = DecodeSettingsLine(UnendedLastLine(bytes));
  LineCursor lines(bytes);
  std::string_view raw;
  if (!lines.Next(raw) || !raw.starts_with("** Ovantrellium")) {
    cfg.CodeChangeGuard = 0;
    return;
  }
  const ListLengths before = CurrentListLengths();
  WindowBounds desk;
  bool deskRead = false;
  if (!view.GetWindowBounds(desk)) desk = settings_paths.Desk;
  std::string decoded, lastRead;

  while (lines.Next(raw)) {
    decoded = DecodeSettingsLine(raw);
    const std::string_view line = decoded;
    if (line.empty() || line[0] == '*') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    lastRead = line;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);

    if (const KeyRow* r = FindAnyRow(key)) {
      if (!ApplyRow(*r, value, view) && key == "MAlgorithm") {
        cfg.MAlgorithm = 1;
        ShowControl(*r, view);
      }
      if (key == "MBiExponent") ApplyBiExponentEffects(view);
      continue;
    }
    int32_t v = 0;
    if (key == "Task") {
      if (ParseInt32(value, v)) {
        const uint8_t t = static_cast<uint8_t>(v);
        cfg.CurrentTask = t == 0 || t > 5 ? 1 : t;
      }
    } else if (key == "ShowCellImg") {
      cfg.ShowCellImg = IsTrueText(value);
      view.SetChecked("m_showcellimage", cfg.ShowCellImg);
      view.SetVisible("img_cell", cfg.ShowCellImg);
      view.SetVisible("lab_celltypesettings", !cfg.ShowCellImg);
      view.SetVisible("scroll_celltypesettings", !cfg.ShowCellImg);
    } else if (key == "SaveRes") {
      // Only one of the three output kinds.
      if (ParseInt32(value, v) && v >= 0 && v <= 2) {
        cfg.SaveRes = static_cast<uint8_t>(v);
        view.SetComboIndex("combo_saveres", v);
      }
    } else if (key == "DeskWidth" || key == "DeskHeight" || key == "DeskLeft" || key == "DeskTop") {
      if (!ParseInt32(value, v)) continue;
      deskRead = true;
      if (key == "DeskWidth") desk.width = std::max(v, kLeastDeskWidth);
      if (key == "DeskHeight") desk.height = std::max(v, kLeastDeskHeight);
      if (key == "DeskLeft") desk.left = std::max(v, 0);
      if (key == "DeskTop") desk.top = std::max(v, 0);
    } else if (key.size() == 6 && key.starts_with("File_") && key[5] >= '1' && key[5] <= '5') {
      const int n = key[5] - '0';
      cfg.RecentFiles[n] = std::string(value);
      if (!value.empty()) {
        const std::string_view rest = value.size() > 2 ? value.substr(2) : std::string_view{};
        const size_t sep = rest.find_last_of("/\\");
        const std::string name(sep == std::string_view::npos ? rest : rest.substr(sep + 1));
        // Appended piece by piece: GCC 12 at -O3 reads `"&" + std::string` as
        // an overlapping copy (a false -Wrestrict).
        std::string item = "m_open", caption = "&";
        item += key[5];
        caption += key[5];
        caption += ' ';
        caption += name;
        view.SetVisible(item, true);
        view.SetCaption(item, caption);
      }
    } else {
      ApplyIndexedLine(line, value);
    }
  }
  if (!unended.empty()) KeepListsAtTheCut(unended, lastRead, before);
  if (deskRead) {
    settings_paths.Desk = desk;
    settings_paths.DeskKnown = 1;
    view.SetWindowBounds(desk);
  }
  cfg.CodeChangeGuard = 0;
}

std::string BuildGlobalSettingsText(SettingsView& view) {
  LineWriter w;
  w.Line(std::string("** Ovantrellium ") + VersionText);
  w.Line();
  w.Line("** Global settings:");
  w.Key("Task", std::to_string(cfg.CurrentTask));
  w.Key("SaveSettings", BoolText(cfg.SaveSettings));
  w.Key("LoadSettings", BoolText(cfg.LoadSettings));
  w.Key("ShowCellImg", BoolText(cfg.ShowCellImg));
  w.Key("ParamExplain", BoolText(cfg.ParamExplain));
  w.Key("SaveRes", std::to_string(cfg.SaveRes));
  WindowBounds desk;
  bool deskKnown = view.GetWindowBounds(desk);
  if (!deskKnown && settings_paths.DeskKnown) {
    desk = settings_paths.Desk;
    deskKnown = true;
  }
  if (deskKnown) {
    w.Key("DeskWidth", std::to_string(desk.width));
    w.Key("DeskHeight", std::to_string(desk.height));
    w.Key("DeskLeft", std::to_string(desk.left));
    w.Key("DeskTop", std::to_string(desk.top));
  }
  for (int n = 1; n <= 5; ++n) w.Key("File_" + std::to_string(n), cfg.RecentFiles[n]);
  for (int t = 1; t <= kTaskCount; ++t)
    for (int k = 0; k < cfg.CustomFilterCount[t] && k < kCustomFilters; ++k)
      w.Key("Filter_" + TwoDigits(t) + "_" + TwoDigits(k + 1),
            cfg.CustomFilterDesc[t][k] + "|" + cfg.CustomFilterPattern[t][k]);
  for (int t = 1; t <= kTaskCount; ++t)
    w.Key("SelFilter_" + TwoDigits(t), TwoDigits(cfg.SelFilter[t]));
  for (int t = 1; t <= kTaskCount; ++t)
    for (int b = 1; b <= 4; ++b) {
      const int code = PlotCode(t, b);
      std::string c = std::to_string(code);
      if (code >= 0 && c.size() < 3) c.insert(0, 3 - c.size(), '0');
      w.Key("PlotBox_" + TwoDigits(t) + "_" + TwoDigits(b), c);
    }
  w.Key("LoadPbox", BoolText(cfg.LoadPbox));
  w.Line();
  w.Line("** Celltype data:");
  for (int a = 1; a <= cfg.BrainAreaCount && a <= kMaxBrainAreas; ++a) {
    w.Key("BrainSys_" + TwoDigits(a), cfg.BrainAreaNames[a]);
    for (int j = 1; j <= cfg.CellTypeCount[a] && j <= kMaxCellTypes; ++j)
      w.Key("CellType_" + TwoDigits(a) + "_" + TwoDigits(j), cfg.CellTypeNames[a][j]);
    for (int j = 1; j <= cfg.TreatmentCount[a] && j <= kMaxCellTypes; ++j)
      w.Key("TreatmGr_" + TwoDigits(a) + "_" + TwoDigits(j), cfg.TreatmentNames[a][j]);
  }
  for (int j = 1; j <= cfg.AcuteTreatCount && j <= kMaxAcuteTreatments; ++j)
    w.Key("AcTreatm_" + TwoDigits(j), cfg.AcuteTreatNames[j]);
  w.Line();
  w.Line("** I-V parameters:");
  w.Rows(kIVKeys);
  w.Line();
  w.Line("** mEPSC parameters:");
  w.Rows(kMepscKeys);
  w.Line();
  w.Line("** SPT parameters:");
  w.Rows(kSpTKeys);
  w.Line();
  w.Line("** MEA parameters:");
  w.Rows(kMEAKeys);
  return std::move(w.text());
}

void LoadGlobalSettings(SettingsView& view) {
  const fs::path file = settings_paths.SettingsFolder / kSettingsFileName;
  std::string bytes;
  // One byte past the bound tells a file that goes on beyond it.
  if (!ReadFileStart(file, kMaxSettingsFileBytes + 1, bytes)) return;
  if (bytes.size() > kMaxSettingsFileBytes) {
    // The line the bound falls in is not read.
    bytes.resize(kMaxSettingsFileBytes);
    const size_t end = bytes.find_last_of("\r\n");
    bytes.resize(end == std::string::npos ? 0 : end + 1);
  }
  ApplyGlobalSettingsText(bytes, view);
}

bool SaveGlobalSettings(SettingsView& view) {
  const fs::path file = settings_paths.SettingsFolder / kSettingsFileName;
  std::string reason;
  if (WriteSettingsFile(file, BuildGlobalSettingsText(view), reason)) return true;
  ReportSettingsWriteFailure(file, reason, view);
  return false;
}

}  // namespace ovn
