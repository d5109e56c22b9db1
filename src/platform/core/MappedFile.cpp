/*
 * Opens a regular file and exposes its bytes through a private read-only mapping or, when mmap
 * fails, through a heap copy filled by read. Both paths end with data_ pointing at size_ bytes,
 * and mapped_ tells the destructor whether there is something to unmap.
 */
#include "core/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// Closes the descriptor on every way out of Open. A mapping stays valid after its descriptor is
// closed, so the object keeps none.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Failure Errno(const std::filesystem::path& path, const char* what) {
    return Fail(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}
}  // namespace

Result<std::shared_ptr<const MappedFile>> MappedFile::Open(const std::filesystem::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return Errno(path, "cannot open");
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return Errno(path, "cannot read");
    if (!S_ISREG(st.st_mode)) return Fail("cannot read " + path.string() + ": not a regular file");
    std::shared_ptr<MappedFile> out(new MappedFile());
    out->size_ = static_cast<std::size_t>(st.st_size);
    // mmap rejects a length of zero, so an empty file stops here with a null data_ and an empty
    // view.
    if (out->size_ == 0) return std::shared_ptr<const MappedFile>(std::move(out));

    void* at = ::mmap(nullptr, out->size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (at != MAP_FAILED) {
        out->data_ = static_cast<const char*>(at);
        out->mapped_ = true;
        return std::shared_ptr<const MappedFile>(std::move(out));
    }
    // One read call where it can (the kernel may return less; the loop only finishes the rest).
    out->copy_ = std::make_unique<char[]>(out->size_);
    std::size_t done = 0;
    while (done < out->size_) {
        ssize_t n = ::read(file.fd, out->copy_.get() + done, out->size_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno(path, "cannot read");
        // End of file before size_ bytes arrived; without this return the loop would never
        // advance.
        if (n == 0) return Fail("cannot read " + path.string() + ": the file got shorter while read");
        done += static_cast<std::size_t>(n);
    }
    out->data_ = out->copy_.get();
    return std::shared_ptr<const MappedFile>(std::move(out));
}

MappedFile::~MappedFile() {
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
}
