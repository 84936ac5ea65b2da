// A whole file as bytes in memory, for the readers' byte entry points.
// Only regular files are read: a FIFO, a folder or a device named like a
// recording gives ok() false at once (opening a FIFO for reading would wait
// for a writer forever). Regular files are mapped read-only (no copy: the
// page cache is read in place); one that cannot be mapped is read into a
// buffer. An empty file gives an empty span with ok() true; an unreadable
// one an empty span and ok() false.
//
// A file that shrinks while it is mapped (copied over, rewritten by the
// acquisition program, replaced by a sync client) would make every read of a
// page past its new end raise SIGBUS. A process-wide SIGBUS handler, installed
// with the first mapping, looks the faulting address up among the live
// mappings; when it lies in one, it puts zero pages in place of the rest of
// that mapping and marks it, so the read goes on (over zeros) and the reader
// finishes normally. shrank() then says so, and the open is refused with
// kShrankReason. Any other SIGBUS goes to the handler that was there before
// (or kills the process as it would have). Mappings may be read from any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace ovn {

// The reason of a refused open whose file shrank while it was read.
inline constexpr const char* kShrankReason = "the file shrank while it was read";

class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return opened_; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  // The same bytes as text, for the text readers.
  std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }
  // True once a read past the file's new end found zeros instead of the
  // bytes that were there at the open.
  bool shrank() const;

 private:
  bool opened_ = false;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;
  int slot_ = -1;  // index of the mapping among the live ones; -1 when not mapped
  int fd_ = -1;    // the mapped file, open while it is mapped
  std::string buffer_;
};

// How many reads found a mapped file shrunk since the program started (in
// any thread). The open sequence compares it before and after a reader ran.
uint64_t MappedFileShrinkCount();

// Tests only: called with the path right after a file was mapped, to change
// the file while it is mapped. Null (the default) calls nothing.
using AfterMapHook = void (*)(const std::filesystem::path&);
void SetAfterMapHook(AfterMapHook hook);

}  // namespace ovn
