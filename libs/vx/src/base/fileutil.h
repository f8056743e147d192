#pragma once
// File and desktop helpers of the core.
//
// Paths are handed to the system as UTF-8. A wide path that cannot be encoded exactly (a code point
// beyond U+10FFFF, or a NUL inside it) is refused rather than opened under a substituted name:
// the forms documented to throw raise std::range_error, the others fail as a missing file would.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx {

// UTF-8 of a wide text; throws std::range_error on a code point UTF-8 cannot carry.
std::string ToUTF8Std(const std::wstring& text);
std::string ToUTF8Std(const wchar_t* text);

FILE* wfopen(const std::wstring& path, const char* mode);
FILE* fopen(const std::string& path, const char* mode);

// The whole content, byte for byte. False (and out untouched) when the file cannot be opened or read.
bool ReadFile(const std::string& path, std::string& out);
bool ReadFile(const std::wstring& path, std::string& out);
// The whole content of a regular file of at most MAXBYTES bytes, byte for byte. Anything else
// (a folder, a FIFO, a socket, a device, a link that leads nowhere or in a circle) fails at once
// with the reason in ERROR: opening a FIFO would wait for a writer for ever, and a device may
// never end. Links to regular files are followed.
enum class ReadStatus
{
    Read,
    CannotRead,
    NotRegular,
    TooLarge
};
ReadStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out,
                           std::string* error = nullptr);
// Creates or truncates the file; true only when every byte was written and the file closed cleanly.
bool WriteFile(const std::wstring& path, const std::string& data);
// True when the file was removed.
bool DeleteFile(const std::wstring& path);
bool DeleteFile(const wchar_t* path);
// A regular file (not a directory) is there.
bool FileExists(const wchar_t* path);
// Seconds since the epoch of the last modification; 1 when the file cannot be examined.
std::int64_t GetFileTime(const std::wstring& path);
std::int64_t GetFileTime(const wchar_t* path);
// Every byte is below 0x80 (an empty file is ASCII); false when the file cannot be read.
bool IsAsciiFile(const wchar_t* path);
// The current working directory (UTF-8), of any length; empty when it cannot be determined.
std::string GetCwd();
// Hands an http, https or mailto URL to the desktop; anything else is refused. True when the
// desktop accepted it.
bool OpenURL(const std::string& url);

void TrimString(std::string& text);
void TrimWString(std::wstring& text);

// Replaces the file as a whole or not at all: the data goes to a new file beside it, which is
// flushed to the disk and then renamed over the target (a link is followed to the file it names).
// False, with the target untouched and no temporary file left, when any step fails. The file
// keeps the permissions it had.
bool WriteFileAtomic(const std::string& path, const std::string& data);
bool WriteFileAtomic(const std::wstring& path, const std::string& data);

} // namespace vx
