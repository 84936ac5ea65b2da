// What the acquisition settings, cell-type lists, colour and about dialogs
// do, free of any GUI toolkit: each dialog's controls are a plain record that
// the Qt dialog mirrors, and each handler works on that record and on the
// shared values. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovn {

// ---- acquisition settings ("Acquisition settings") -------------------------------

// Items of the signal and unit combos of a channel row.
inline constexpr const char* kAcqSignals[4] = {"Membrane potential", "Membrane current",
                                               "Extracellular voltage", "Stimulus / TTL trigger"};
inline constexpr const char* kAcqUnits[6] = {"mV",
                                             "\xCE\xBCV",
                                             "V",
                                             "pA",
                                             "nA",
                                             "\xCE\xBC"
                                             "A"};

// The controls of the dialog, with their start contents.
struct AcquisitionControls {
  int channelsIndex = 0;                                     // combo_numch: channels - 1
  std::string samplingRate = "20000";                        // ed_samplingrate, Hz
  int signal[4] = {0, 1, 2, 3};                              // combo_var0..3
  int unit[4] = {0, 3, 1, 2};                                // combo_unit0..3
  std::string multiplier[4] = {"1.0", "1.0", "1.0", "1.0"};  // ed_mult0..3
  bool operator==(const AcquisitionControls&) const = default;
};
struct AcquisitionForm : AcquisitionControls {
  // The controls as AcquisitionFormShow filled them over a loaded recording;
  // none when no recording is loaded (among them the open that asks for a
  // layout it could not find).
  std::optional<AcquisitionControls> shownOverRecording;
};

// What the dialog keeps for its next showing (this run only).
struct AcquisitionMemory {
  double VoltageUnitScale[4] = {1, 1, 1, 1};  // 1 mV, 0.001 µV
  double CurrentUnitScale[4] = {1, 1, 1, 1};  // 1 pA, 1000 nA
  double VoltageMultiplier = 1, CurrentMultiplier = 1;
};
extern AcquisitionMemory acquisition;

// Two significant digits, two-digit exponent: 1 -> "1.0E+00", 0.25 -> "2.5E-01".
std::string MultiplierText(double x);
// FormShow: the channel count, the sampling rate of SampleInterval (floor(1 /
// interval + 0.1); kept when no interval is known) and the rows of the Vm and
// Im channels with their units and multipliers.
void AcquisitionFormShow(AcquisitionForm& f);
// Row 0 always; row k while the chosen channel count exceeds k.
bool AcquisitionRowEnabled(const AcquisitionForm& f, int row);
// The multiplier edit of `row` changed or lost the focus: a number is stored
// as the multiplier of the row's signal (potential or current); the edit then
// shows the stored value (rows of other signals keep their text).
void AcquisitionMultiplierChanged(AcquisitionForm& f, int row);
// OK: the channel count, the sampling interval (a rate of 0 or below keeps
// it, and so does the rate shown for the interval of a loaded recording:
// the whole hertz it shows would move the interval read from the file), the
// Vm and Im channels of the enabled rows (the later row wins) with their
// unit scales, and ChannelMapKnown. False (the dialog stays open) when the
// rate does not parse; the channel count is stored already.
bool AcquisitionOk(AcquisitionForm& f);
// Every control as shown over a loaded recording: OK then confirms the
// layout the recording was read in and does what Cancel does, storing
// nothing and laying nothing out again (no episodes detected anew, no
// channel map for a spike-time file, which has none).
bool AcquisitionUnchanged(const AcquisitionForm& f);
// What a click on OK does: with every control as shown over a loaded
// recording nothing is stored and the dialog closes as Cancel closes it
// (Unchanged); otherwise AcquisitionOk, which closes it confirmed
// (Confirmed) or keeps it open when the rate does not parse (StaysOpen).
enum class AcquisitionOkResult { Unchanged, Confirmed, StaysOpen };
AcquisitionOkResult AcquisitionOkClicked(AcquisitionForm& f);

// ---- cell-type lists ("Edit celltype data") ---------------------------------------

inline constexpr const char* kEmptyEntry = "* Empty *";

// The working copy of the lists and the state of the dialog's controls.
// Lists: 1 brain areas, 2 cell types (of the selected area), 3 treatment
// groups (of the selected area), 4 acute treatments.
struct CellTypeEditor {
  static constexpr int kAreas = 64, kPerArea = 32, kAcute = 64;
  int areaCount = 0;
  std::string areaNames[kAreas + 1];
  int cellTypeCount[kAreas + 1] = {}, treatmentCount[kAreas + 1] = {};
  std::string cellTypeNames[kAreas + 1][kPerArea + 1];
  std::string treatmentNames[kAreas + 1][kPerArea + 1];
  int acuteCount = 0;
  std::string acuteNames[kAcute + 1];

  int activeList = 0;  // the column whose edit or list box last lost the focus; kept
  int selArea = 0;     // from 1; 0 none
  int selCellType[kAreas + 1] = {}, selTreatment[kAreas + 1] = {};
  int selAcute = 0;
  std::string edit[5];  // ed_brainarea, ed_celltype, ed_treatment, ed_acutetreat (1..4)
  bool removeChangeEnabled = false;
  bool ok = false;  // CellTypeDialogOK

  // FormShow: a fresh copy of the shared lists, the first area selected.
  void Show();
  // The names a list box shows (list 1..4; 2 and 3 for the selected area).
  std::vector<std::string> Items(int list) const;
  // The selected entry of a list (from 1; 0 none).
  int Selected(int list) const;
  // A click or key in list box `list` on item `index` (0-based; -1 none).
  void SelectItem(int list, int index);
  void Add();
  void Remove();
  void Change();
  // OK: the working copy becomes the shared lists, and `ok` is set, which
  // refills the window's combos with their first entries selected. An OK
  // that changed no list closes as Cancel does (`ok` stays false): the
  // combos keep the brain area, cell type and treatment group the user
  // chose for the recording.
  void Ok();
  // Whether a count or a name of the working copy differs from the shared
  // lists as Show copies them.
  bool ListsChanged() const;
};

// ---- colours ("Customize colors") and the about box ---------------------------------

inline constexpr int kColourItems = 8;
extern const char* const kColourItemTexts[kColourItems];
// The colour an item shows when chosen (ARGB); 0 for another item number.
uint32_t ColourOfItem(int item);
// Apply: writes `argb` (its alpha made opaque) to every colour of the item;
// another item number writes nothing.
void ApplyColour(int item, uint32_t argb);

// "Vuvuv clamp data analysis - 64 bit v. 23.9.01".
std::string AboutVersionLine();
// The seven capacity lines, each ended by CR LF.
std::string AboutCapacityText();

}  // namespace ovn
