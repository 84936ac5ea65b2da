// The batch list "Ovantrellium.flst" in the program data folder: the
// recordings that were sent with Ctrl held or with "add to batch" on, one
// line each, which a batch run opens and sends again.
//
// Line 1: "** Ovantrellium " + version. Every further line: the task number
// right-aligned in 2 characters, a blank, the recording's date and time
// "yyyy-mm-dd hh:mm:ss" (characters 4-22), a blank, the recording's full
// path (from character 24 to the end). CR LF line ends.
//
// An append rewrites the list through a temporary file (export_file.h), so a
// failure leaves the list as it was. GUI thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ovn {

inline constexpr const char* kBatchListName = "Ovantrellium.flst";
// The first line of the message of a list that cannot be written.
inline constexpr const char* kBatchListError = "Error opening Ovantrellium.flst.";

// The entry line of a recording (without its line end).
std::string BatchListLine(int task, const std::string& fileDate, const std::string& fullPath);

// Appends the recording to the list at `listPath`, creating the list with its
// first line when it does not exist. Does nothing (true) while a batch run
// is in progress. A path that holds a line break is not listed (false, no
// message). A list that cannot be created shows "Error opening
// Ovantrellium.flst." and "Is the output folder read-only?"; an existing
// list that cannot be read or written stays as it was, without a message.
// False on every failure.
bool AddToBatchList(const std::filesystem::path& listPath, int task, const std::string& fileDate,
                    const std::string& fullPath, bool batchRunning);

struct BatchEntry {
  int task = 0;
  std::string date;  // characters 4-22
  std::string path;  // from character 24
};

enum class BatchListRead { Missing, NotAList, Read };
// The entries of the list whose task is `task` (0: every entry), in order;
// lines whose first two characters are not a number are skipped. Missing
// when the file does not exist or cannot be read (the batch run shows
// "Ovantrellium.flst not found."), NotAList when its first 15 characters
// are not "** Ovantrellium" (ignored without a message).
BatchListRead ReadBatchList(const std::filesystem::path& listPath, int task,
                            std::vector<BatchEntry>& entries);

}  // namespace ovn
