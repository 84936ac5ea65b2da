// ovn-probe's readers-alone entry and its JSON printers. One printer per kind
// of recording (RecordingKind); a new kind adds its printer to the table in
// printers.cpp, a new format its reader-alone function to ReadOnly's table.
#pragma once

#include <filesystem>
#include <string>

#include "json.h"
#include "readers/open/open_recording.h"

namespace ovn::probe {

// Reads the value of --task: a task number 1..5. Anything else prints a
// message on stderr and gives false (a usage error).
bool ParseTaskOption(const char* text, int& task);

// Runs the reader of `path` alone (no task checks, no episode table); the
// result says what was read. `task` selects the channel renaming of readers
// that have one (0 = none).
OpenResult ReadOnly(const std::filesystem::path& path, int task);

// Writes the members describing `r` and the stores into the open object.
// `opened`: the result came from OpenRecording (episode tables are printed).
void PrintResult(JsonWriter& j, const OpenResult& r, bool opened);

// Printers of one kind each, called by PrintResult.
void PrintSampledTrace(JsonWriter& j, const OpenResult& r, bool opened);
// Spike-time recordings, plate spike lists and ovnb files (print_spikes.cpp).
void PrintSpikeTimes(JsonWriter& j, const OpenResult& r, bool opened);
void PrintPlateSpikes(JsonWriter& j, const OpenResult& r, bool opened);
void PrintElectrodeFile(JsonWriter& j, const OpenResult& r, bool opened);
OpenResult ReadASCOnly(const std::filesystem::path& path, int task);
OpenResult ReadOSFOnly(const std::filesystem::path& path, int task);
OpenResult ReadOvndOnly(const std::filesystem::path& path, int task);
OpenResult ReadSpikeListOnly(const std::filesystem::path& path, int task);
OpenResult ReadOvnbOnly(const std::filesystem::path& path, int task);

// The lines of a text without their CR LF as an array (a final CR LF starts
// no empty line).
void PrintLines(JsonWriter& j, const std::string& text);

// "diagnosis": the lines of a diagnosis text without their CR LF (a final
// CR LF starts no empty line), and "diagnosisText": the whole text.
void PrintDiagnosis(JsonWriter& j, const std::string& text);

}  // namespace ovn::probe
