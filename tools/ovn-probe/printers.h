// ovn-probe's readers-alone entry and its JSON printers. One printer per kind
// of recording (RecordingKind); a new kind adds its printer to the table in
// printers.cpp, a new format its reader-alone function to ReadOnly's table.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "json.h"
#include "readers/open/open_recording.h"

namespace ovn::probe {

// Reads the value of --task: a task number 1..5. Anything else prints a
// message on stderr and gives false (a usage error).
bool ParseTaskOption(const char* text, int& task);

// The argument loop of the probe's commands, from argv[first] on: --task N
// (ParseTaskOption) and one file name are read here; every other argument
// goes to `option` with its index, which takes the value of an option with
// argv[++i] and gives false for what is not an option of the command.
// Returns 0 when all were read, 2 after a bad --task, and usage() at any
// other argument.
int ReadProbeArguments(int argc, char** argv, int first, int& task, std::filesystem::path& file,
                       int (*usage)(), const std::function<bool(const std::string&, int&)>& option);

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
