#include "readers/io/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/text.h"

namespace ovn {

MappedFile::MappedFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<size_t>(st.st_size);
    if (size_ == 0) {
      ::close(fd);
      opened_ = true;
      return;
    }
    // MAP_POPULATE maps the cached pages up front: faster than taking a fault
    // per page, and than read() into a buffer, which copies every byte and
    // pays for the buffer's first touch (bench_read's BM_FileBytes).
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) {
      ::madvise(p, size_, MADV_SEQUENTIAL);
      map_ = p;
      data_ = static_cast<const uint8_t*>(p);
      opened_ = true;
      return;
    }
    size_ = 0;
  } else {
    ::close(fd);
  }
  if (ReadWholeFile(path, buffer_)) {
    data_ = reinterpret_cast<const uint8_t*>(buffer_.data());
    size_ = buffer_.size();
    opened_ = true;
  }
}

MappedFile::~MappedFile() {
  if (map_) ::munmap(map_, size_);
}

}  // namespace ovn
