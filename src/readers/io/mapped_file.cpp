#include "readers/io/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ovn {

namespace {

// Reads the `size` bytes of the open regular file `fd` into `out`.
bool ReadAll(int fd, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t r = ::read(fd, out.data() + done, size - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
  return done == size;
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
  // O_NONBLOCK: the open itself must not wait when the name is a FIFO; it
  // changes nothing for the reads of a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    opened_ = true;
    return;
  }
  // MAP_POPULATE maps the cached pages up front: faster than taking a fault
  // per page, and than read() into a buffer, which copies every byte and
  // pays for the buffer's first touch (bench_read's BM_FileBytes).
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p != MAP_FAILED) {
    ::close(fd);
    ::madvise(p, size, MADV_SEQUENTIAL);
    map_ = p;
    data_ = static_cast<const uint8_t*>(p);
    size_ = size;
    opened_ = true;
    return;
  }
  if (ReadAll(fd, size, buffer_)) {
    data_ = reinterpret_cast<const uint8_t*>(buffer_.data());
    size_ = buffer_.size();
    opened_ = true;
  } else {
    buffer_.clear();
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (map_) ::munmap(map_, size_);
}

}  // namespace ovn
