/*
 * Reads entries out of a zip archive through libzip and adds entries to one on disk. The reader
 * keeps one archive handle from open to close, and listing and extracting both work on that
 * handle. The writer keeps only a path between calls: addFile opens the archive, adds one entry
 * and closes it again, so a successful call leaves a finished archive on disk. An empty path is
 * the writer's closed state, so create has to come before addFile.
 */
#include "base/serial/zipfile.h"

#include "base/serial/deflate.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vx {

ZipFileReader::~ZipFileReader()
{
    close();
}

bool ZipFileReader::open(const std::string& path)
{
    close();
    int error = 0;
    m_archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    m_open = m_archive != nullptr;
    return m_open;
}

void ZipFileReader::close()
{
    // Makes a second close do nothing, since open and the destructor call this in either state.
    if (!m_open)
        return;
    m_open = false;
    // Read-only: nothing to write back.
    zip_discard(m_archive);
    m_archive = nullptr;
}

bool ZipFileReader::fileNames(std::vector<std::string>& names)
{
    if (!m_open)
        return false;
    names.clear();
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_archive, zip_uint64_t(i), 0);
        if (!name) {
            std::puts("mz_zip_reader_file_stat() failed!");
            return false;
        }
        names.emplace_back(name);
    }
    return true;
}

bool ZipFileReader::extract(const std::string& name, std::string& out)
{
    if (!m_open)
        return false;
    const zip_int64_t index = zip_name_locate(m_archive, name.c_str(), 0);
    if (index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known before reading, because it is both the ceiling in the loop and the
    // final check. A size of exactly kInflateLimit is still accepted.
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kInflateLimit)
        return false;
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        return false;
    // The stated size comes from the archive: room is reserved only for what the compressed
    // bytes can really hold, and reading never goes past the stated size.
    std::string data;
    std::uint64_t expect = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE)
        expect = std::min<std::uint64_t>(expect, InflateBound(st.comp_size));
    data.reserve(std::size_t(expect));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        // Checked before the append, so data never grows past the stated size: with 100 stated, a
        // chunk that would bring the total to 101 ends the loop as a failure.
        if (n < 0 || data.size() + std::uint64_t(n) > st.size) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(chunk, std::size_t(n));
    }
    zip_fclose(file);
    // An early end fails as well: 90 bytes for a stated 100 leave out untouched.
    if (!ok || data.size() != st.size)
        return false;
    out = std::move(data);
    return true;
}

bool ZipFileWriter::create(const std::string& path)
{
    m_path = path;
    std::remove(path.c_str());
    return true;
}

bool ZipFileWriter::addFile(const std::string& name, const std::string& data)
{
    if (m_path.empty())
        return false;
    int error = 0;
    zip_t* archive = zip_open(m_path.c_str(), ZIP_CREATE, &error);
    bool ok = archive != nullptr;
    if (ok) {
        // The buffer is read at zip_close below, while data is still alive.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : zip_int64_t(-1);
        // libzip takes over the source only when the add succeeds; after a failed add it still
        // belongs to this function.
        if (index < 0)
            zip_source_free(source);
        static const char kComment[] = "No comment";
        ok = index >= 0 && zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) == 0 &&
             zip_file_set_comment(archive, zip_uint64_t(index), kComment,
                                  std::uint16_t(std::strlen(kComment)), ZIP_FL_ENC_UTF_8) == 0;
        // zip_close writes a new file and renames it over the old: a failure leaves the archive as
        // it was.
        if (!ok || zip_close(archive) != 0) {
            ok = false;
            zip_discard(archive);
        }
    }
    if (!ok)
        close();
    return ok;
}

} // namespace vx
