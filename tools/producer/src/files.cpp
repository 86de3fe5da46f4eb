// Whole-file reading and writing.
#include "producer/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "producer/error.h"

namespace vesk2::producer {

// Reads and writes whole files as raw bytes and turns failures into Error with the path in the
// message. WriteFile truncates what is there, while WritePrivateFile creates a new file for its
// owner and removes an old one first only when told to replace it.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + PathText(path) + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file is no error here: only a failed read sets bad(), so the result is an empty
    // string.
    if (in.bad()) throw Error("cannot read " + PathText(path));
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot write " + PathText(path) + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails this late shows only in the test
    // after it.
    out.close();
    if (!out) throw Error("cannot write " + PathText(path));
}

#if defined(_WIN32)
// Windows: created new, readable and writable by its owner (the file's
// protection is the folder's, as Windows gives it).
void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, bool replace) {
    std::error_code ec;
    // remove returns false both when there was no file and on failure; only the second sets ec.
    if (replace && !std::filesystem::remove(path, ec) && ec) {
        throw Error("cannot replace " + PathText(path) + ": " + ec.message());
    }
    int fd =
        ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        if (errno == EEXIST) throw Error(PathText(path) + " exists already (use --force)");
        throw Error("cannot create " + PathText(path) + ": " + std::strerror(errno));
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        int n = ::_write(fd, bytes.data() + done, unsigned(bytes.size() - done));
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The close stands first so that it runs even after a failed write.
    ok = (::_close(fd) == 0) && ok;
    if (!ok) throw Error("cannot write " + PathText(path));
}
#else
void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, bool replace) {
    // ENOENT is accepted because replacing a file that does not exist is just creating it.
    if (replace && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw Error("cannot replace " + PathText(path) + ": " + std::strerror(errno));
    }
    // O_EXCL makes creation fail if anything has the name, so an existing file is not opened with
    // its old mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) throw Error(PathText(path) + " exists already (use --force)");
        throw Error("cannot create " + PathText(path) + ": " + std::strerror(errno));
    }
    // The mode is set explicitly as well, whatever the umask.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written only means trying again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure, or the loop might not end; a short write just moves
        // done forward.
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok) throw Error("cannot write " + PathText(path));
}

#endif

}  // namespace vesk2::producer
