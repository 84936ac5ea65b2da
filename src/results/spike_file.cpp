#include "results/spike_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "analysis/mea/mea_chain.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/text.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_times.h"
#include "results/export_file.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

bool StartsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

// The header text: each character's low 8 bits, one byte each.
std::string EightBit(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else if (c >= 0xF0 && i + 3 < utf8.size()) {
      cp = '?';
      len = 4;
    }
    out.push_back(static_cast<char>(cp & 0xFF));
    i += len;
  }
  return out;
}

void AppendRecords(AtomicFile& f, const OvndChannelData& c) {
  if (!c.times || c.count <= 0) return;
  std::string chunk;
  chunk.reserve(64 * 1024);
  for (int64_t j = 0; j < c.count; ++j) {
    const float rec2[2] = {c.times[j], c.classes ? static_cast<float>(c.classes[j]) : 0.0f};
    chunk.append(reinterpret_cast<const char*>(rec2), 8);  // little-endian machines only
    if (chunk.size() >= 64 * 1024) {
      f.Write(chunk);
      chunk.clear();
    }
  }
  f.Write(chunk);
}

void WriteHeaderArea(AtomicFile& f, const std::string& text, int64_t headSize) {
  f.Write(text);
  f.Write(std::string(static_cast<size_t>(headSize) - text.size(), '\0'));
}

// Bytes of `path` from `from` on, appended to `f`; false with the reason.
bool CopyTail(const fs::path& path, int64_t from, AtomicFile& f, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category()).message();
    return false;
  }
  std::string buf(1 << 20, '\0');
  int64_t pos = from;
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), pos);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::error_code(errno, std::generic_category()).message();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    f.Write(std::string_view(buf.data(), static_cast<size_t>(n)));
    pos += n;
  }
  ::close(fd);
  return true;
}

// The NumWells value: "48" for a plate of 48 wells, whose well names the
// 24-well numbering would fold, "24" for a plate of 24 wells, whose channel
// names need not name their wells, "1" for one array of 4 x 4 electrodes,
// which the 4x4 layout alone would make a 24-well plate; none otherwise.
std::string OvndWellsText(const OvndPlate& plate) {
  if (plate.wells == 48) return "48";
  if (plate.wells == 24) return "24";
  if (plate.wells == 1 && plate.numColRow == "4x4") return "1";
  return {};
}

// The name of electrode e of well w in the layout of `plate`: the
// electrode's column and row within the well ("<column><row>"), after
// "<well row letter><well column>_" on plates of 24 and 48 wells; empty
// where a column or row number would need two digits.
std::string OvndLayoutName(const OvndPlate& plate, int w, int e) {
  const int columns = plate.numColRow == "10x6" ? 10 : plate.numColRow == "4x4" ? 4 : 8;
  const int column = e % columns + 1, row = e / columns + 1;
  if (e < 0 || column > 9 || row > 9) return {};
  std::string name;
  if (plate.wells == 24 || plate.wells == 48) {
    const int wellColumns = plate.wells == 24 ? 6 : 8;
    if (w < 0 || w >= plate.wells) return {};
    name = {static_cast<char>('A' + w / wellColumns), static_cast<char>('1' + w % wellColumns),
            '_'};
  }
  name += static_cast<char>('0' + column);
  name += static_cast<char>('0' + row);
  return name;
}

// The plates whose files carry a names line: 1, 24 and 48 wells.
bool PlateNamesChannels(const OvndPlate& plate) {
  return plate.wells == 1 || plate.wells == 24 || plate.wells == 48;
}

std::string CountText(int64_t n) {
  return std::to_string(std::max<int64_t>(n, 0)) + ";";
}

std::string PlaceText(int place) {
  return std::to_string(place) + ";";
}

// A channel's ChFullAt entry: the time as the shortest text that reads back
// to the same float32 (the reader keeps it as one), "0" for a channel that
// holds every spike.
std::string FullAtText(double t) {
  const float f = static_cast<float>(t);
  if (!(f > 0) || !std::isfinite(f)) return "0;";
  char text[32];
  const auto done = std::to_chars(text, text + sizeof text, f);
  return std::string(text, done.ptr) + ";";
}

// The ChFullAt line of a file extended by `channel` after the channels
// counted by `countsLine`: one entry for each of them (those the old line
// `fullAtLine` gives, "0" for the others), then the channel's; empty while
// no channel filled.
std::string ExtendedFullAtLine(const std::string& countsLine, const std::string& fullAtLine,
                               const OvndChannelData& channel) {
  if (fullAtLine.empty() && !(static_cast<float>(channel.fullAt) > 0)) return {};
  std::string_view counts = std::string_view(countsLine).substr(countsLine.find('=') + 1);
  std::string_view old = fullAtLine.empty()
                             ? std::string_view()
                             : std::string_view(fullAtLine).substr(fullAtLine.find('=') + 1);
  const auto next = [](std::string_view& list) {
    const size_t semi = list.find(';');
    const std::string_view item = list.substr(0, semi);
    list.remove_prefix(semi == std::string_view::npos ? list.size() : semi + 1);
    return item;
  };
  std::string line = "ChFullAt=";
  while (!counts.empty()) {
    next(counts);
    const std::string_view entry = old.empty() ? std::string_view("0") : next(old);
    line += std::string(entry.empty() ? "0" : entry) + ";";
  }
  return line + FullAtText(channel.fullAt);
}

// Electrodes per well of the layout of `plate`: 16 on a plate of wells and
// in one 4 x 4 array, 60 in 10 x 6, 64 in 8 x 8.
int PlacesPerWell(const OvndPlate& plate) {
  if (plate.wells == 24 || plate.wells == 48 || plate.numColRow == "4x4") return 16;
  return plate.numColRow == "10x6" ? 60 : 64;
}

}  // namespace

std::string OvndHeaderText(const OvndPlate& plate, int64_t channels, const std::string& countsLine,
                           const std::string& namesLine, const std::string& placesLine,
                           const std::string& fullAtLine, int64_t& headSize, int64_t minSize) {
  const auto build = [&](int64_t size) {
    std::string h = ExportFirstLine() + "\r\n";
    h += "HeadSize=" + std::to_string(size) + "\r\n";
    h += "FileCreated=" + plate.fileCreated + "\r\n";
    h += "TaskCreate=" + std::to_string(plate.taskCreate) + "\r\n";
    h += "TaskTarget=3,8\r\n";
    h += "NumColRow=" + plate.numColRow + "\r\n";
    if (const std::string wells = OvndWellsText(plate); !wells.empty())
      h += "NumWells=" + wells + "\r\n";
    h += "NumChannels=" + std::to_string(channels) + "\r\n";
    h += countsLine + "\r\n";
    if (PlateNamesChannels(plate)) h += namesLine + "\r\n";
    if (!placesLine.empty()) h += placesLine + "\r\n";
    if (!fullAtLine.empty()) h += fullAtLine + "\r\n";
    h += "**\r\n";
    return EightBit(h);
  };
  headSize = std::max(kOvndHeadSize, (minSize + 3) / 4 * 4);
  std::string text = build(headSize);
  // The size line itself grows with the size: settle in two rounds at most.
  for (int round = 0; round < 3 && static_cast<int64_t>(text.size()) > headSize; ++round) {
    headSize =
        (static_cast<int64_t>(text.size()) + kOvndHeadSize - 1) / kOvndHeadSize * kOvndHeadSize;
    text = build(headSize);
  }
  return text;
}

bool ParseOvndForAppend(std::string_view bytes, OvndExisting& out) {
  out = OvndExisting{};
  size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    if (first) {
      if (!StartsWith(line, "** Ovantrellium")) return false;
      first = false;
      continue;
    }
    if (line == "**") break;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    int64_t v;
    if (key == "HeadSize") {
      if (ParseInt(value, v)) out.headSize = v;
    } else if (key == "NumChannels") {
      if (ParseInt(value, v) && v >= 0 && v < INT32_MAX) out.channels = v;
    } else if (key == "NumSpikes") {
      out.countsLine = std::string(line);
    } else if (key == "ChNames") {
      out.namesLine = std::string(line);
    } else if (key == "ChPlaces") {
      out.placesLine = std::string(line);
    } else if (key == "ChFullAt") {
      out.fullAtLine = std::string(line);
    }
  }
  if (first) return false;
  // A places line that does not list every channel is dropped: the reader
  // then places the channels by their names.
  int64_t places = 0;
  if (StartsWith(out.placesLine, "ChPlaces=")) {
    for (char c : std::string_view(out.placesLine).substr(9))
      if (c == ';') ++places;
  }
  if (places != out.channels) out.placesLine.clear();
  return true;
}

bool WriteOvndFile(const fs::path& path, const OvndPlate& plate,
                   const std::vector<OvndChannelData>& channels, std::string& error) {
  std::string counts = "NumSpikes=", names = "ChNames=", places = "ChPlaces=", fullAt = "ChFullAt=";
  bool filled = false;
  for (const auto& c : channels) {
    counts += CountText(c.times ? c.count : 0);
    names += c.name + ";";
    places += PlaceText(c.place);
    fullAt += FullAtText(c.fullAt);
    filled = filled || static_cast<float>(c.fullAt) > 0;
  }
  const bool placed = std::all_of(channels.begin(), channels.end(),
                                  [](const OvndChannelData& c) { return c.place >= 0; });
  int64_t headSize = 0;
  const std::string text =
      OvndHeaderText(plate, static_cast<int64_t>(channels.size()), counts, names,
                     placed ? places : std::string(), filled ? fullAt : std::string(), headSize);
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  WriteHeaderArea(f, text, headSize);
  for (const auto& c : channels) AppendRecords(f, c);
  return f.Commit(error);
}

OvndWrite AddOvndChannel(const fs::path& path, const OvndPlate& plate,
                         const OvndChannelData& channel, bool startNew, std::string& error) {
  std::error_code ec;
  OvndExisting old;
  bool extend = false;
  if (!startNew && fs::is_regular_file(path, ec)) {
    const int64_t size = static_cast<int64_t>(fs::file_size(path, ec));
    std::string head;
    if (!ec) {
      // The header of a plate of 768 channels takes 8 KB; one that does not
      // end within 1 MB is not extended.
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        head.resize(static_cast<size_t>(std::min<int64_t>(size, 1 << 20)));
        const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
        head.resize(n > 0 ? static_cast<size_t>(n) : 0);
        ::close(fd);
      }
    }
    extend = ParseOvndForAppend(head, old);
  }
  if (!extend) {
    return WriteOvndFile(path, plate, {channel}, error) ? OvndWrite::NewFile : OvndWrite::Failed;
  }
  const std::string counts = old.countsLine + CountText(channel.times ? channel.count : 0);
  const std::string names = old.namesLine + channel.name + ";";
  // The places go on while every channel has one.
  const std::string places = !old.placesLine.empty() && channel.place >= 0
                                 ? old.placesLine + PlaceText(channel.place)
                                 : std::string();
  const std::string fullAt = ExtendedFullAtLine(old.countsLine, old.fullAtLine, channel);
  // An existing file keeps its header area unless the header outgrows it.
  int64_t headSize = 0;
  const std::string text = OvndHeaderText(plate, old.channels + 1, counts, names, places, fullAt,
                                          headSize, old.headSize);
  AtomicFile f(path);
  if (!f.Open(error)) return OvndWrite::Failed;
  WriteHeaderArea(f, text, headSize);
  if (!CopyTail(path, old.headSize, f, error)) return OvndWrite::Failed;
  AppendRecords(f, channel);
  return f.Commit(error) ? OvndWrite::Extended : OvndWrite::Failed;
}

std::string OvndFileName(const std::string& dataFileName) {
  const size_t dot = dataFileName.rfind('.');
  return (dot == std::string::npos ? std::string() : dataFileName.substr(0, dot + 1)) + "ovnd";
}

std::string OvndLayoutText() {
  std::string s;
  if (cfg.Layout10x6) s += "10x6";
  if (cfg.Layout8x8) s += "8x8";
  if (ovnb.Layout4x4) s += "4x4";
  return s;
}

OvndWrite ExportSpikesOvnd(const fs::path& folder, const std::string& dataFileName,
                           const std::string& fileDate, bool startNew, std::string* reason) {
  OvndPlate plate;
  plate.fileCreated = fileDate;
  plate.taskCreate = 5;
  plate.numColRow = OvndLayoutText();
  plate.wells = static_cast<int>(ovnb.WellNum);
  const int w = ovnb.SelWell, e = ovnb.SelElectrode;
  OvndChannelData c;
  if (plate.wells == 1 && e >= 0 && e < kMaxElectrodes) {
    c.name = rec.ElectrodeNames[e];
  } else if (plate.wells == 24 && w >= 0 && w < 24 && e >= 0 && e < 16) {
    c.name = rec.ElectrodeNames24[w][e];
  } else if (plate.wells == 48 && w >= 0 && w < 48 && e >= 0 && e < 16) {
    c.name = rec.ElectrodeNames48[w][e];
  }
  // A recording without names gets the layout's names, which the reader
  // reads back as the same electrode.
  if (c.name.empty()) c.name = OvndLayoutName(plate, w, e);
  // The place keeps the electrode whatever the recording calls it ("ch1",
  // two electrodes of one name).
  const int perWell = PlacesPerWell(plate);
  if (w >= 0 && e >= 0 && e < perWell && w < std::max(plate.wells, 1)) c.place = w * perWell + e;
  // The count never reaches past the spike list.
  c.count = std::clamp<int64_t>(ev.MEASpikeCount, 0, kEventCapacity);
  c.times = ev.SpikeTimes;
  c.classes = ev.SpikeFlag;
  c.fullAt = ev.SpikeStoreFullAt;
  std::string error;
  const fs::path file = folder / OvndFileName(dataFileName);
  const OvndWrite r = AddOvndChannel(file, plate, c, startNew || (w == 0 && e == 0), error);
  if (r == OvndWrite::Failed) {
    if (reason)
      *reason = error;
    else
      ShowExportFailure(kTraceExportError);
  }
  return r;
}

MEASpikeTimesExport ExportMEASpikeTimes(const fs::path& recording, const fs::path& folder,
                                        const std::string& dataFileName,
                                        const std::string& fileDate) {
  MEASpikeTimesExport out;
  out.fileName = OvndFileName(dataFileName);
  std::error_code ec;
  out.fileBefore = fs::exists(fs::symlink_status(folder / out.fileName, ec));
  // The refusals of the walk so far go to leftOut before the next reason,
  // so that it keeps the order of the walk.
  size_t refusedSeen = 0;
  const auto takeRefused = [&] {
    for (; refusedSeen < out.refused.size(); ++refusedSeen)
      out.leftOut.push_back(out.refused[refusedSeen]);
  };
  out.detected = WalkMEAElectrodes(
      recording,
      [&](int32_t w, int32_t e) {
        takeRefused();
        std::string reason;
        // Until a channel is written the file is started afresh: a failed
        // first write must not leave the next electrode extending the file
        // of an earlier run.
        if (ExportSpikesOvnd(folder, dataFileName, fileDate, out.written == 0, &reason) !=
            OvndWrite::Failed) {
          ++out.written;
          if (ev.SpikeStoreFullAt > 0)
            out.full.push_back("Spike detection of " + OvnbElectrodeLabel(w, e) + " stopped at " +
                               FormatFixed(ev.SpikeStoreFullAt, 0, 2) +
                               " s: the file holds its first " + std::to_string(kEventCapacity) +
                               " spikes.");
          return;
        }
        out.unwritten.push_back("The spikes of " + OvnbElectrodeLabel(w, e) +
                                " could not be written (" + reason + ")");
        out.leftOut.push_back(out.unwritten.back());
      },
      &out.refused);
  takeRefused();
  return out;
}

std::string MEASpikeTimesOutcome(const MEASpikeTimesExport& done) {
  if (done.leftOut.empty()) return {};
  if (done.written == 0)
    return "No electrode is written: " + done.fileName +
           (done.fileBefore ? " is left as an earlier run wrote it" : " is not created");
  return std::to_string(done.leftOut.size()) +
         (done.leftOut.size() == 1 ? " electrode is" : " electrodes are") + " left out of " +
         done.fileName;
}

std::string MEASpikeTimesBox(const MEASpikeTimesExport& done, const std::string& recordingName) {
  if (done.leftOut.empty()) return {};
  constexpr size_t kShown = 8;
  size_t shown = 0;
  std::string text;
  const auto part = [&](const std::string& heading, const std::vector<std::string>& reasons) {
    if (reasons.empty() || shown == kShown) return;
    if (!text.empty()) text += '\r';
    text += heading;
    for (size_t k = 0; k < reasons.size() && shown < kShown; ++k, ++shown)
      text += "\r" + reasons[k];
  };
  part("Error opening " + recordingName, done.refused);
  part(kTraceExportError, done.unwritten);
  if (done.leftOut.size() > shown)
    text += "\r... and " + std::to_string(done.leftOut.size() - shown) + " more";
  return text + "\r" + MEASpikeTimesOutcome(done);
}

std::string OvndElectrodeName(int wells, int well, int electrode) {
  if (wells == 1) {
    if (electrode < 0 || electrode >= 64 || well != 0) return {};
    return std::string{static_cast<char>('1' + electrode % 8),
                       static_cast<char>('1' + electrode / 8)};
  }
  if (wells != 24 && wells != 48) return {};
  const int columns = wells == 24 ? 6 : 8;
  if (well < 0 || well >= wells || electrode < 0 || electrode >= 16) return {};
  std::string name{static_cast<char>('A' + well / columns), static_cast<char>('1' + well % columns),
                   '_'};
  name += static_cast<char>('1' + electrode % 4);
  name += static_cast<char>('1' + electrode / 4);
  return name;
}

bool ExportPlateOvnd(const fs::path& path, const std::string& fileDate, std::string& error) {
  const int wells = rec.PlateWells;
  if (wells != 1 && wells != 24 && wells != 48) {
    error = "a plate of " + std::to_string(wells) + " wells has no spike-time file layout";
    return false;
  }
  OvndPlate plate;
  plate.fileCreated = fileDate;
  plate.taskCreate = 3;
  plate.numColRow = wells == 1 ? "8x8" : "4x4";
  plate.wells = wells;
  const int perWell = wells == 1 ? 64 : 16;
  const int32_t cap = MEASpikesPerSub(wells);
  std::vector<OvndChannelData> channels;
  for (int w = 0; w < wells; ++w)
    for (int e = 0; e < perWell; ++e) {
      OvndChannelData c;
      c.name = OvndElectrodeName(wells, w, e);
      c.place = w * perWell + e;
      const int32_t* n = MEASpikeCountRef(wells, w, e, 0);
      c.times = PlateSpikeList(wells, w, e);
      c.count = n && c.times ? std::clamp<int64_t>(*n, 0, cap) : 0;
      if (const float* full = MEAListFullAtRef(wells, w, e, 0); full && c.count > 0)
        c.fullAt = *full;
      channels.push_back(std::move(c));
    }
  return WriteOvndFile(path, plate, channels, error);
}

bool ExportTrainOvnd(const fs::path& path, const std::string& fileDate, std::string& error) {
  OvndPlate plate;
  plate.fileCreated = fileDate;
  plate.taskCreate = 3;
  plate.numColRow = "8x8";
  OvndChannelData c;
  c.name = "11";
  c.place = 0;
  c.times = ev.SpikeTimes;
  c.classes = ev.SpikeFlag;
  c.count = std::clamp<int64_t>(ev.SpikeCount, 0, kEventCapacity);
  c.fullAt = ev.SpikeStoreFullAt;
  return WriteOvndFile(path, plate, {c}, error);
}

}  // namespace ovn
