// What the five variants of the analysis settings file share: building and
// assembling the header, parsing it, the common header keys, reading the
// float32 sections, and committing ignored sections, ranges of interest and
// per-step corrections after checking them against the loaded recording.
// Internal to src/settings; see analysis_settings.h for the file itself.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/analysis_settings.h"

namespace ovn::settings_file {

inline constexpr int kBaseHeadSize = 1024;
inline constexpr int kMaxSectionNames = 64;
// Largest file a reader looks at; the largest a writer makes is about 1 MB.
inline constexpr size_t kMaxFileBytes = 16u << 20;
inline constexpr uint32_t kBlue = 0xFF0000FF, kBlack = 0xFF000000;
inline constexpr uint32_t kIgnoreColor = 0xFF2F4F4F;

// ---- writing ------------------------------------------------------------------

class HeaderText {
 public:
  void Add(std::string_view key, std::string_view value);
  // The lines from HeadSize= to DType=: file date, cell-type selection,
  // task, section names.
  void AddHeadStart(int task, std::string_view dataNames);
  void AddCounts();  // IgnoreNum=, ROINum=
  void AddPlotBoxes(int task);
  void AddChannelLines();  // only while ChannelMapKnown
  // AddHeadStart, AddCounts, AddPlotBoxes and AddChannelLines: the start of
  // a header without keys of its own between them.
  void AddTaskStart(int task, std::string_view dataNames);
  // The whole file: header text padded with zeros to HeadSize (1024, or the
  // next multiple of 1024 that holds the text), then the sections.
  std::string Assemble(const std::vector<float>& sections) const;

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

// A check-box setting and its header key; box nullptr: written, not read.
struct BoolKey {
  const char* key;
  uint8_t* setting;
  const char* box;
};
// The "True"/"False" lines of the settings, in order.
void AddBoolKeys(HeaderText& h, std::span<const BoolKey> keys);

// A real setting with its header key and the decimals it is written with,
// and its edit with the decimals and width of the text the edit shows.
struct RealEditKey {
  const char* key;
  float* setting;
  int decimals;  // written
  const char* edit;
  int shown, width;
};

// Appends (step, value) for every flagged step 1..steps, ascending.
void AppendStepPairs(std::vector<float>& out, const uint8_t* flags, const float* values,
                     int32_t steps);
int32_t CountFlags(const uint8_t* flags, int32_t steps);
// ignoresect, roisect and roitype from IgnoredSections, RoiRanges, RoiTypes.
void AppendSampleMarks(std::vector<float>& out);

// The gate, the path and the write of every writer.
SettingsWrite WriteAnalysisFile(int task, uint8_t changedFlag, const HeaderText& h,
                                const std::vector<float>& sections);

// ---- reading -----------------------------------------------------------------------

struct ParsedHeader {
  bool recognised = false;  // first line "** Ovantrellium", end line "**" found
  bool firstLine = false;   // the first line alone was found (a header cut short)
  std::vector<std::pair<std::string, std::string>> lines;  // between the two
  size_t textBytes = 0;  // bytes of the header text up to the end line
};
ParsedHeader ParseHeader(std::string_view bytes);

// What the common keys leave for the sections.
struct CommonKeys {
  int64_t headSize = 0;
  std::vector<std::string> names;
  int64_t ignoreNum = 0, roiNum = 0;
  bool ignoreNumRead = false, roiNumRead = false;  // the file gave them
  bool stopped = false;                            // Task= of another task
  // The file counts both its ignored sections and its ranges of interest:
  // counts of 0 say the recording has none (a file without the counts says
  // nothing of the marks in force).
  bool MarksCounted() const { return ignoreNumRead && roiNumRead; }
};

// The reader's run over one file: the file's bytes, the common state, the
// faults found, and the view.
class Reader {
 public:
  Reader(int task, SettingsView& view, const char* label);
  // False when the file does not exist or cannot be read (outcome Missing).
  bool Open();
  // Open, then the header: nothing when it is the program's; else the
  // report, Missing (with the label painted black when `blackWhenMissing`)
  // or NotRecognised.
  std::optional<SettingsFileReport> OpenHeader(bool blackWhenMissing = false);
  // The header lines in order; false when the header is not recognised.
  const ParsedHeader& header() const { return header_; }
  bool recognised() const { return header_.recognised; }

  // Runs over the header lines: the common keys, the channel lines VmCh<i>
  // and ImCh<i> for i < channelLines, and every other line through taskKey.
  // False when a Task= of another task stopped it.
  bool ApplyHeader(int channelLines,
                   const std::function<void(std::string_view, std::string_view)>& taskKey);

  // Applies a common key; false when the key is not one of them.
  bool ApplyCommonKey(std::string_view key, std::string_view value);
  // VmCh<i>/ImCh<i> for i < maxIndex; false when the key is not one of them.
  bool ApplyChannelKey(std::string_view key, std::string_view value, int maxIndex);
  // Parses an integer or real value; false (and nothing changes) otherwise.
  static bool Int(std::string_view v, int32_t& out);
  static bool Real(std::string_view v, float& out);
  // The value of a key line: an integer within min..max (inclusive). A
  // value that does not parse or is refused is passed over: false, and
  // nothing changes.
  bool Int(std::string_view v, int32_t& out, int64_t min, int64_t max);
  // Raises CodeChangeGuard and shows an edit, check box or combo box.
  // The edit of a real just read: the float32 value fixed-point with
  // `decimals` decimals in a field of `width`, leading blanks removed.
  void Edit(const char* edit, float value, int decimals, int width = 6);
  // The edit of an integer just read, in plain decimal.
  void Edit(const char* edit, int32_t value);
  void Check(const char* box, bool on);
  void Combo(const char* combo, int index);
  // Reads `key` into its check-box setting and shows it when it is one of
  // `keys` that is read; false otherwise.
  bool ApplyBoolKey(std::string_view key, std::string_view value, std::span<const BoolKey> keys);
  // Reads `key` into its real setting and shows it when it is one of `keys`
  // and `value` is a real.
  void ApplyRealEditKey(std::string_view key, std::string_view value,
                        std::span<const RealEditKey> keys);
  // Raises CodeChangeGuard and shows `text` in an edit.
  void EditText(const char* edit, const std::string& text);
  // Finish after a file with corrections: their count in its label and the
  // reset button enabled by it.
  SettingsFileReport FinishCorrections(bool restored, int32_t total);

  // The sections, read in the order of the Data= names from HeadSize on. A
  // name without a plan reads nothing. When the counts do not announce
  // exactly the whole values the file holds, no section is read (false);
  // one to three bytes after them, no whole value, are passed over. Sections
  // whose count is above their table's capacity are left out (named once
  // per count).
  struct Plan {
    const char* name;
    int64_t count;            // from the header
    int width;                // floats per element (2 for pairs)
    int64_t capacity;         // largest count the tables hold
    std::vector<float>* out;  // nullptr: read and dropped
    // A section of a size the header does not give: it takes the values
    // the file holds beyond the counted sections (count is not used) where
    // it is first named; named again, it reads nothing. Named before a
    // counted section that holds values, the file cannot be laid out, and
    // no section is read.
    bool rest = false;
    // Such a section's lengths in values that its tables have (none given:
    // any); a file that names it and whose rest has another length is read
    // no further.
    std::vector<int64_t> sizes = {};
  };
  bool ReadSections(std::vector<Plan> plans);
  // Whether the sections may be read at all (end line, HeadSize, names);
  // notes a fault when HeadSize does not fit the file.
  bool SectionsReadable();
  // The header announced no section: a fault when the file holds section
  // data all the same.
  void NothingAnnounced();

  // Something of the file's sections left out (the rest still applies):
  // named in the message, and the file is kept as "<name>.damaged". Named
  // with its line number while a header line is applied.
  void Fault(std::string text);
  // Commits what the common sections hold after checking it: ignored sections
  // and ranges of interest as sample positions below `samples`.
  void CommitSampleMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                         const std::vector<float>& types, int64_t samples);
  // The same in seconds, 0 .. duration.
  void CommitTimeMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                       const std::vector<float>& types, double duration);
  // One per-step section of (step, value) pairs: the header count that
  // sizes it (an index into the task's counts; sections with the same count
  // list the same steps), the flag array reading sets (nullptr: none) and
  // the result array.
  struct StepSection {
    const char* name;
    int count;
    uint8_t* flags;
    float* values;
  };
  // The marks (ignoresect, roisect, roitype as sample positions below
  // `samples`) and the per-step sections of a task with corrections of steps
  // 1..steps. Reads nothing when the header announced nothing (and leaves
  // no ignored section and no range of interest); returns whether something
  // was restored.
  bool ReadStepFile(const std::vector<StepSection>& sections, const int64_t* counts, int32_t steps,
                    int64_t samples);

  // Per-step pairs (step, value): flags (may be null) and values of steps
  // 1..steps; returns the number of pairs applied.
  int32_t CommitStepPairs(const char* name, const std::vector<float>& pairs, int32_t steps,
                          uint8_t* flags, float* values);

  // The label, the clear items and the ignore colours after the sections.
  SettingsFileReport Finish(bool restored);
  SettingsFileReport NotRecognised();
  SettingsFileReport Missing();

  CommonKeys common;
  SettingsView& win;

 private:
  std::string AtLine(std::string text) const;
  void DropByteOrderMark();
  // The file cannot be read as an analysis settings file at all.
  bool whole_ = false;
  size_t lineNo_ = 0;  // line of the file being applied; 0 outside the header
  int task_;
  const char* label_;
  std::string bytes_;
  std::string fileName_;
  bool readFromFile_ = false;    // bytes_ are the file's start, not bytes given in memory
  bool marksCommitted_ = false;  // the file's sections and ranges replaced those in force
  ParsedHeader header_;
  std::vector<std::string> faults_;
  SettingsFileReport Report(SettingsFileOutcome outcome);
  // Keeps the ignored sections and ranges of interest that `inside` accepts
  // in `ignored` and `ranges` (the others are faults) and merges the ignored
  // sections with `merge`.
  template <class Section, class Inside>
  void CommitMarks(const std::vector<float>& ignore, const std::vector<float>& roi,
                   const std::vector<float>& types, Section* ignored, Section* ranges,
                   Inside inside, void (*merge)(int32_t));
};

// Runs one variant's reader: the reader works on the state and a view that
// only records; unless the file could not be read as an analysis settings
// file at all, the recorded calls reach the window, followed by one message
// when something was named. A file not readable as such (outcome Damaged)
// leaves every setting, mark and correction as it was, and the window gets
// only the label painted black and one message naming the file.
SettingsFileReport ReadWhole(const char* label, SettingsView& view,
                             SettingsFileReport (*read)(SettingsView&));

// True when ignored sections or ranges of interest are set.
bool HasMarks();

// floor(x + 0.1) for a finite x within the int64 range; false otherwise.
bool FloatToInt(float x, int64_t& out);

}  // namespace ovn::settings_file
