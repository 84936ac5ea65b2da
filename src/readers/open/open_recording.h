// Headless open: reads one recording for a task into the stores, checks it,
// sets the channel views and builds the sweep or event tables, exactly as the
// main window's open sequence does before it starts the task's analysis. The
// main window, ovn-probe and the tests call OpenRecording; it shows nothing
// itself: refusals come back as message text, OK/Cancel questions and the
// acquisition settings dialog go through OpenCallbacks.
//
// What OpenRecording does (the GUI's own steps -- saving the previous
// recording's analysis settings, cursor, caption, recent files, cell picture,
// loading the analysis settings file, running the analysis -- stay with the
// caller):
//   1. DataLoaded := 0 (a failed open leaves no recording loaded). Before
//      the reader runs and again after a refusal the sample blocks give their
//      pages back (ReleaseSamplePages): they read as zeros, and resident
//      memory follows the recording loaded now.
//   2. Name := path.filename(); extension := the text after its last '.', in
//      upper case.
//   3. The row of (task, extension) reads and checks the file (each row
//      file keeps the table of its rows: kRows in open_abf.cpp,
//      open_text_formats.cpp and open_spike_files.cpp; an extension without
//      a row is refused with "Error opening " + name).
//
// Outcome (OpenResult):
//   loaded   true when the recording is in the stores with its channel views
//            (and, for step protocols, its episode table and sweeps) and the
//            task's analysis may start. rec.DataLoaded is set where the
//            sequence sets it before the analysis (I-V and voltage clamp,
//            through BuildSweeps / BuildEventSweeps); the mEPSC and
//            spike-train callers set it after their trace preparation or
//            spike detection, as the main window does.
//   message  the text of the warning box to show; empty for success and
//            for a question answered OK (stoppedByUser). Texts are the
//            program's own, lines separated by CR ("\r"): a refusal whose
//            row names its cause keeps the row's words ("Error opening " +
//            name + CR + "Up to 4 channels are required.", "No current
//            steps found in " + name + "\r", ...); every other refusal (a
//            reader that failed, whose row guesses at the cause, "The file
//            might be open by another application", or gives none, and a
//            stop without a message of its row: a channel view that is
//            missing, an mEPSC TXT table that the reader refused) reads
//            "Error opening " + name + CR + the cause (`detail`: "no such
//            file", "no current channel", "more samples per channel than a
//            channel slot holds").
//   detail   one line naming the cause of a refusal ("no
//            such file", "16 channels; at most 4 are supported"), from the
//            reader's ReadStatus, with the reader's note when the file is cut
//            short; ovn-probe prints it as "detail". A refused open restores
//            the recording state that was there before it (still not
//            loaded). Every stop that the user did not ask for has one; a
//            file that shrank while the reader had it mapped is refused as a
//            read of the row's reader that failed, with kShrankReason
//            (mapped_file.h) as the detail, however far the reader got.
//   shortfall a loaded file cut short says how much of it is there (the
//            readers' note, shortfall.h); kept in open_state.Shortfall for
//            the evaluation of the recording.
//   notes    what the reader says about a file it loaded whole but not
//            quite as the file describes it (reader_notes.h); kept in
//            open_state.Notes for the evaluation.
//
// Adding a format: write its openers in its own file (open_xxx.cpp) with a
// table of its (task, extension) rows, and have OpenRecording look through
// that table too (open_steps.h declares the tables). A row function gets an
// OpenContext and returns its OpenResult; use RefuseRead() when its reader
// fails (a pair whose refusal says more than the name has a row in its
// table), Refuse() for the other refusals, and the shared steps of
// open_steps.h.
//
// GUI thread only; the caller makes sure no worker thread runs (opening
// rewrites the stores the workers read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ovn {

// Questions and dialogs the open sequence needs from the window. Without
// callbacks (ovn-probe) every question is answered with OK, which stops the
// open, and there is no dialog.
class OpenCallbacks {
 public:
  virtual ~OpenCallbacks() = default;
  // A warning box with the buttons OK and Cancel. True = OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // Shows the acquisition settings dialog modally (after Cancel). The dialog
  // may change the channel roles (rec.VmChannel/ImChannel) and the unit
  // factors, and sets open_state.ChannelMapKnown when the user confirms it.
  virtual void ShowAcquisitionSettings() = 0;
};

// Per channel of a sampled recording, for ovn-probe and the window's labels.
struct OpenedChannel {
  std::string name;         // as the file names it (trimmed; renamed "Vm"/"Im" where the task does)
  std::string fileUnits;    // as the file declares them
  std::string storedUnits;  // "mV", "pA", or the file's units when not converted
};

// What the stores hold after a successful read, so that tools and tests know
// which views to look at. Readers of spike times and plates add their kinds.
enum class RecordingKind : uint8_t {
  None,           // nothing read
  SampledTrace,   // channels in TraceStore (ABF, ATF, DDF, CNT, SND, sample tables)
  SpikeTimes,     // ev.SpikeTimes of one train
  PlateSpikes,    // plate spike lists (MEASpikes views)
  ElectrodeFile,  // ovnb multi-electrode file
};

struct OpenResult {
  bool loaded = false;
  // The open stopped because the user answered a question with OK; nothing
  // was refused, so there is no message to show.
  bool stoppedByUser = false;
  // The reader stored samples that are not usable (SamplesWithinLimits):
  // the open is refused as a failed read of the row's reader is.
  bool unusableSamples = false;
  // The message is a failed reader's (RefuseRead, RefuseNoReason): its text
  // after the name guesses at the cause or gives none, so the open puts
  // the cause it knows (`detail`) in its place (NameTheCause).
  bool causeUnnamed = false;
  RecordingKind kind = RecordingKind::None;  // set by the reader once it stored data
  std::string message;
  std::string detail;
  std::string format;         // "ABF 1", "ABF 2", ...; empty when the file was not recognised
  std::string formatVersion;  // "1.83", "2.9.0.0", ...
  int operationMode = 0;      // ABF/ATF acquisition mode, 0 when the format has none
  std::vector<OpenedChannel> channels;
  // A loaded file that ends before the samples it declares or its blocks or
  // rows expect: the text of the warning line that says how many are there
  // and how many are missing (ShortfallText, shortfall.h); empty otherwise.
  std::string shortfall;
  // The reader's notes on a loaded file (reader_notes.h), one sentence each.
  std::vector<std::string> notes;
};

// State the open sequence keeps between opens.
struct OpenState {
  // Set when the user confirmed the acquisition settings dialog; cleared at
  // the start of every open.
  uint8_t ChannelMapKnown = 0;
  // Name of the recording opened last (empty after a failed open).
  std::string DataFileName;
  // OpenResult::shortfall of the recording opened last (empty after a
  // failed open): the evaluation shows it above the task's diagnosis.
  std::string Shortfall;
  // OpenResult::notes of the recording opened last (empty after a failed
  // open): the evaluation shows them as note lines.
  std::vector<std::string> Notes;
};
extern OpenState open_state;

// What a row function receives.
struct OpenContext {
  int task = 0;  // 1 I-V, 2 mEPSC, 3 spike train, 4 VC, 5 MEA
  std::filesystem::path path;
  std::string name;  // path.filename()
  std::string ext;   // upper-case extension without the dot
  OpenCallbacks* callbacks = nullptr;
};

// "Error opening " + name + "\r" + reason.
OpenResult Refuse(const OpenContext& ctx, const std::string& reason);
// A refusal that does not say why (a failed reader's, a stop without a
// message) gets "Error opening " + name + CR + r.detail as its message when
// the detail names a cause; a refusal whose text names its cause, and a
// question answered OK, stay as they are.
void NameTheCause(const OpenContext& ctx, OpenResult& r);
// "Error opening " + name (nothing after the name), marked causeUnnamed.
OpenResult RefuseNoReason(const OpenContext& ctx);
// The refusal of a file whose reader failed, by the table of (task,
// extension): "Error opening " + name with the row's guess after a CR, a
// CR alone, nothing after the name, or no message at all (mEPSC TXT),
// marked causeUnnamed: OpenRecording puts the reader's reason in its place.
OpenResult RefuseRead(const OpenContext& ctx);

// The reason under "Wrong ABF operation mode: ": the file's acquisition mode
// and what task `task` reads ("ATF acquisition mode 3 (Gap Free); this task
// reads Episodic Stimulation recordings"); `format` is "ABF" or "ATF".
std::string ModeDetail(const char* format, int mode, int task);

// When `path` is not a readable, non-empty regular file, r.detail says why
// ("no such file", "a folder, not a file", "empty file").
void NameFileProblem(const std::filesystem::path& path, OpenResult& r);

// The views a row needs after its read.
enum ViewNeed : unsigned { kNeedVm = 1, kNeedIm = 2 };
// SetChannelBuffers, then true when every view in `need` exists and the
// samples of the views pass SamplesWithinLimits; otherwise r.detail names
// what is missing or the first sample beyond the limits, and the row stops
// without a message of its own (OpenRecording puts the detail in one).
bool SetViewsFor(unsigned need, OpenResult& r);
// Whether every sample of the views the analyses read (VmTrace in mV,
// ImTrace in pA; TraceLength samples each), and of every other channel of
// the recording's layout (which the panels show and the exports write; the
// wider limit), is a number within what an amplifier gives (plausible.h);
// otherwise r.detail names the first one that is not. A recording of such samples is refused as one
// of NaN is: its means, thresholds and event positions would be meaningless or overflow.
bool SamplesWithinLimits(OpenResult& r);
// The same for the TraceLength samples at `samples` (none: true), with the
// channel named `channel` ("marker channel") and its limit and unit.
bool SamplesWithinLimits(OpenResult& r, const float* samples, const char* channel, double limit,
                         const char* unit);
// A one-channel current recording (mEPSC): channel 0 is the current, and the
// voltage role points at channel 1, which the layout does not have.
void OneChannelIsCurrent();

// The sweeps of the loaded I-V recording laid out again with the channel
// roles in force (after the acquisition settings changed them): the channel
// views, the steps on the current trace (DetectATFSteps) and one sweep per
// step, refused as an open of that layout is: "Error opening " + name + CR +
// "Both Vm and Im channels are required." without a voltage or a current
// view, "No current steps found in " + name + CR without a usable step,
// "Error opening " + name + CR + why when the sweeps cannot be built or the
// samples are not usable (NameTheCause). The episode table
// and the views are rewritten either way (the caller keeps the state it may
// put back).
OpenResult LayOutIVSweepsAgain(const std::string& name);

// Opens `path` for `task`. `callbacks` may be null (every question is then
// answered OK).
OpenResult OpenRecording(int task, const std::filesystem::path& path,
                         OpenCallbacks* callbacks = nullptr);

}  // namespace ovn
