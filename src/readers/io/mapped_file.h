// A whole file as bytes in memory, for the readers' byte entry points.
// Only regular files are read: a FIFO, a folder or a device named like a
// recording gives ok() false at once (opening a FIFO for reading would wait
// for a writer forever). Regular files are mapped read-only (no copy: the
// page cache is read in place); one that cannot be mapped is read into a
// buffer. An empty file gives an empty span with ok() true; an unreadable
// one an empty span and ok() false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace ovn {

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

 private:
  bool opened_ = false;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;
  std::string buffer_;
};

}  // namespace ovn
