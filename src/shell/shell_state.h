// State of the application shell that is neither a setting nor a recording
// store: the program's folders, the loaded recording's name and folder, the
// recent-file list, the view flags the open sequence and the layout reset.
// GUI thread only. Tests reset it by assigning a fresh ShellState.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ovn {

// Recent files: cfg.RecentFiles[1..5], kept in the settings file.
inline constexpr int kRecentFiles = 5;

// A high-resolution stopwatch: Start resets and runs it; Stop stops it and
// keeps the elapsed time.
struct Stopwatch {
  bool running = false;
  std::chrono::steady_clock::time_point started{};
  double elapsedMs = 0;
  void Start() {
    running = true;
    elapsedMs = 0;
    started = std::chrono::steady_clock::now();
  }
  void Stop() {
    if (!running) return;
    running = false;
    elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
  }
};

struct ShellState {
  // Folders, each ending with '/' once SetUpFolders ran.
  std::string SettingsFolder;  // program data folder: settings file, batch list
  std::string IVSettingsFolder, MEPSCSettingsFolder, SpTSettingsFolder, VCSettingsFolder,
      MEASettingsFolder;
  std::string AnimTempFolder;
  std::string AnimHelperPath;  // empty when the animation program is missing
  uint8_t AnimHelperReady = 0;
  std::string ProgramFolder;  // folder of the program's executable

  // The loaded recording (DataFileName lives in open_state).
  std::string DataFileFolder;  // with a trailing '/'
  std::string DataFilePath;    // full path of the loaded recording, empty when none
  int64_t DataFileDate = 0;    // modification time, seconds since the epoch
  std::string CellImagePath;
  // Why the last open stopped: the message it showed, or the reason of a
  // stop that shows none. Empty after an open that loaded the recording.
  std::string OpenRefusal;
  // What the last box about a store that filled before the end of the
  // recording said (NoteStoreFull); empty since the last open.
  std::string StoreFullNoted;
  // Boxes about the recording that an open raised, kept until the window
  // shows what the open left (BoxesAfterOpen, sequences.h): each a warning
  // or an information box and its text.
  struct HeldBox {
    bool warning = false;
    std::string text;
  };
  int BoxesHeld = 0;  // BoxesAfterOpen alive
  std::vector<HeldBox> HeldBoxes;

  // Whether the zoom rectangle is shown over the full panel, and for which
  // task, is kept in one place: panels.MEPSCZoomRectOn, SpTZoomRectOn and
  // MEAZoomRectOn (panels/panel_state.h).
  uint8_t Dragging = 0;
  uint8_t FullZoomLevel = 0;
  double ScrollViewport = 100;  // percent of the recording the full-panel scroll bar shows
  int32_t VCCorrTotal = 0;
  uint8_t ParamExplain = 0;

  Stopwatch CalcStopwatch, DisplayStopwatch;
};

extern ShellState shell;

}  // namespace ovn
