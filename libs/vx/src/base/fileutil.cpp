/*
 * Reads, writes, deletes and inspects files named by UTF-8 or wide paths, with a few helpers for
 * URLs and trimming. Wide paths become UTF-8 before they reach stdio or POSIX calls, and a path
 * with an embedded NUL is refused. Content is gathered locally and handed over on success, so a
 * failed read leaves the caller's string alone. Of the two ways to write, one overwrites in place
 * and the other renames a finished temporary file over the target. Failures come back as return
 * values, except that ToUTF8Std throws.
 */
#include "base/fileutil.h"

#include "base/str.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vx {

namespace {

// unique_ptr skips the deleter for a null pointer, so a failed open can be wrapped as well. The
// result of fclose is dropped, which suits the read-only uses here; WriteFile closes by hand
// because it needs that result.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Where wchar_t is signed, the cast turns negative values into large ones, so one comparison
// rejects both ends.
bool EncodablePoint(wchar_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    return u <= 0x10FFFF;
}

// A path the system would read differently: a NUL cuts it short.
template <typename String> bool HasNul(const String& path)
{
    return path.find(typename String::value_type(0)) != String::npos;
}

// The exact UTF-8 of a wide path, or false when there is none.
bool PathToUTF8(const std::wstring& path, std::string& out)
{
    for (wchar_t c : path)
        if (!EncodablePoint(c) || c == 0)
            return false;
    ToUTF8(out, path);
    return true;
}

bool PathToUTF8(const wchar_t* path, std::string& out)
{
    return path && PathToUTF8(std::wstring(path), out);
}

// Reads what is left of the file; false on a read error (a directory opened as a file, say).
bool ReadRest(FILE* file, std::string& out)
{
    // The short count that ends the loop means end of file or an error, and ferror tells which.
    // Swapping only afterwards keeps out unchanged on failure.
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        content.append(buffer, got);
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(file))
        return false;
    out.swap(content);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FilePtr file(vx::fopen(path, "rb"));
    return file && ReadRest(file.get(), out);
}

} // namespace

// Throws where PathToUTF8 returns false, so ReadFile, WriteFile and DeleteFile can throw when
// given a wstring. A NUL is let through here; vx::fopen and DeleteFile test for it afterwards.
std::string ToUTF8Std(const std::wstring& text)
{
    for (wchar_t c : text)
        if (!EncodablePoint(c))
            throw std::range_error("wstring_convert::to_bytes");
    return ToUTF8(text);
}

std::string ToUTF8Std(const wchar_t* text)
{
    return ToUTF8Std(std::wstring(text ? text : L""));
}

FILE* wfopen(const std::wstring& path, const char* mode)
{
    std::string narrow;
    if (!PathToUTF8(path, narrow))
        return nullptr;
    return std::fopen(narrow.c_str(), mode);
}

FILE* fopen(const std::string& path, const char* mode)
{
    if (HasNul(path))
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool ReadFile(const std::string& path, std::string& out)
{
    return ReadWholeFile(path, out);
}

bool ReadFile(const std::wstring& path, std::string& out)
{
    return ReadWholeFile(ToUTF8Std(path), out);
}

// Opens first and then examines the descriptor, so type and size belong to the very file that is
// read, even if the path is replaced meanwhile. An empty regular file is a success with empty
// content.
ReadStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out,
                           std::string* error)
{
    const auto fail = [error](const std::string& reason, ReadStatus status = ReadStatus::CannotRead) {
        if (error)
            *error = reason;
        return status;
    };
    if (path.empty() || HasNul(path))
        return fail("no such file");
    // Not blocking: a FIFO opens at once instead of waiting for a writer, and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    // Closes the descriptor on every return below. The error text is built before this destructor
    // runs, so close cannot disturb errno first.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file", ReadStatus::NotRegular);
    // The negative test must precede the cast, which would turn -1 into a huge size. Passing this
    // check also bounds the reserve below by maxBytes.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return fail("larger than " + std::to_string(maxBytes) + " bytes", ReadStatus::TooLarge);
    std::string data;
    data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the call before any data arrived, so it is simply repeated.
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (got == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::size_t>(got) > maxBytes - data.size())
            return fail("larger than " + std::to_string(maxBytes) + " bytes", ReadStatus::TooLarge);
        data.append(buffer, static_cast<std::size_t>(got));
    }
    out = std::move(data);
    return ReadStatus::Read;
}

// Mode "wb" empties an existing file at once, so a failure can leave it cut short; WriteFileAtomic
// keeps the old content in that case.
bool WriteFile(const std::wstring& path, const std::string& data)
{
    FILE* file = vx::fopen(ToUTF8Std(path), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose flushes the buffer, so a write error may surface only here. It runs before the
    // results are combined, which closes the file after a short write too.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// unlink removes a symbolic link itself, not the file it points to.
bool DeleteFile(const std::wstring& path)
{
    const std::string narrow = ToUTF8Std(path);
    return !HasNul(narrow) && ::unlink(narrow.c_str()) == 0;
}

bool DeleteFile(const wchar_t* path)
{
    std::string narrow;
    return PathToUTF8(path, narrow) && ::unlink(narrow.c_str()) == 0;
}

// stat follows links, so a link to a regular file counts and a directory does not.
bool FileExists(const wchar_t* path)
{
    std::string narrow;
    struct stat info;
    return PathToUTF8(path, narrow) && ::stat(narrow.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Modification time in whole seconds; 1 stands for a path that cannot be converted or examined.
std::int64_t GetFileTime(const std::wstring& path)
{
    std::string narrow;
    struct stat info;
    if (!PathToUTF8(path, narrow) || ::stat(narrow.c_str(), &info) != 0)
        return 1;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::int64_t GetFileTime(const wchar_t* path)
{
    return path ? GetFileTime(std::wstring(path)) : 1;
}

bool IsAsciiFile(const wchar_t* path)
{
    if (!path)
        return false;
    FilePtr file(wfopen(path, "rb"));
    if (!file)
        return false;
    // Unsigned, because bytes from 0x80 up would be negative in a signed char and slip past the
    // test. An empty file counts as ASCII.
    unsigned char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        for (std::size_t i = 0; i < got; ++i)
            if (buffer[i] >= 0x80)
                return false;
        if (got < sizeof buffer)
            return !std::ferror(file.get());
    }
}

std::string GetCwd()
{
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        // Only ERANGE means that the buffer was too small. It doubles from 1024 up to 16 MiB; any
        // other error, or a longer path, gives an empty string.
        if (errno != ERANGE || buffer.size() >= (1u << 24))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool OpenURL(const std::string& url)
{
    // Only a GUI application has the desktop services behind it.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QUrl target(QString::fromUtf8(url.data(), static_cast<int>(url.size())), QUrl::StrictMode);
    if (!target.isValid())
        return false;
    const QString scheme = target.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // Web addresses need a host, so "http:page" is refused; mailto has none and is not asked for
    // one. Other schemes, such as file, are not opened.
    if (!(web || scheme == QLatin1String("mailto")) || (web && target.host().isEmpty()))
        return false;
    return QDesktopServices::openUrl(target);
}

void TrimString(std::string& text)
{
    if (!text.empty())
        Trim(text);
}

void TrimWString(std::wstring& text)
{
    if (!text.empty())
        TrimW(text);
}

namespace {

// write may take fewer bytes than offered, so the pointer and the count advance until nothing is
// left.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// Writes a sibling temporary file, flushes it and renames it over the target, so a reader opening
// the path finds the old content or the new, not a mixture.
bool WriteFileAtomic(const std::string& path, const std::string& data)
{
    if (path.empty() || HasNul(path))
        return false;
    std::string target = path;
    struct stat info;
    // A rename onto a link would replace the link itself, so the file behind it becomes the
    // target. A dangling link fails in realpath and is refused.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (!real)
            return false;
        target = real.get();
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return false;

    // In the target's own folder, so that the rename cannot cross file systems.
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The process id separates processes and the counter separates calls within one: "a/b.txt" in
    // process 4211 starts with "a/.b.txt.tmp4211-0".
    const std::string temp =
        folder + "." + name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);

    // O_EXCL makes an existing file of that name an error instead of overwriting it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // A replaced file keeps its permission bits, since fchmod ignores the umask; a new file gets
    // 0666 less the umask.
    bool ok = !exists || ::fchmod(fd, info.st_mode & 07777) == 0;
    // Errors of delayed writes (a full device) surface at fsync or close, not at write.
    ok = ok && WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure. Only then may the rename
    // publish the file.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

bool WriteFileAtomic(const std::wstring& path, const std::string& data)
{
    std::string narrow;
    return PathToUTF8(path, narrow) && WriteFileAtomic(narrow, data);
}

} // namespace vx
