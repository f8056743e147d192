#pragma once
// Zip archives: listing and extracting the entries of an archive, and adding entries to one on
// disk. This unit is the only one that talks to libzip.

#include <string>
#include <vector>

struct zip;

namespace vx {

class ZipFileReader
{
public:
    ZipFileReader() = default;
    ~ZipFileReader();
    ZipFileReader(const ZipFileReader&) = delete;
    ZipFileReader& operator=(const ZipFileReader&) = delete;

    // Closes an archive that is open first; false (and closed) when the file is not a zip archive.
    bool open(const std::string& path);
    bool isOpen() const { return m_open; }
    // Every entry's name in the archive's directory order, folders included. Stops at the first
    // entry whose information cannot be read: prints a line to standard output and returns false
    // with the names read so far.
    bool fileNames(std::vector<std::string>& names);
    // The bytes of the entry called name (exactly, case counts). On failure out is left as it was:
    // no such entry, damaged data, or more data than the entry states or than we inflate at all.
    bool extract(const std::string& name, std::string& out);
    void close();

private:
    zip* m_archive = nullptr;
    bool m_open = false;
};

class ZipFileWriter
{
public:
    // Remembers the path and deletes any file of that name; the first entry creates the archive.
    bool create(const std::string& path);
    bool isOpen() const { return !m_path.empty(); }
    // Appends an entry, deflated at level 9 with the comment "No comment". A failure (the file is
    // not a zip archive, the name is taken, the disk refuses) closes the writer.
    bool addFile(const std::string& name, const std::string& data);
    void close() { m_path.clear(); }

private:
    std::string m_path;
};

} // namespace vx
