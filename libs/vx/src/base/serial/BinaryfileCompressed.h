#pragma once
// The tagged binary writer and reader over an in-memory zlib stream (level 9, no framing of our
// own): the document stores the relief model this way.

#include "base/serial/binaryfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class zlib_deflater;
class zlib_inflater;

class binary_file_writer_compressed : public binary_file_writer
{
public:
    binary_file_writer_compressed();
    // Unfinished data is dropped unless Close or GetData ran.
    ~binary_file_writer_compressed() override;
    binary_file_writer_compressed(const binary_file_writer_compressed&) = delete;
    binary_file_writer_compressed& operator=(const binary_file_writer_compressed&) = delete;

    // 0 once failed or finished. Bytes are staged and compressed a block at a time.
    std::size_t Write(std::size_t len, const void* data) override;
    bool good() const override { return !m_failed; }
    // Compresses what is staged and finishes the stream; later calls do nothing.
    void Close() override;

    // The complete zlib stream; finishes it first when needed.
    const std::string& GetData() const;
    std::string& GetData();

    // Compresses the staged bytes now (finish also ends the stream). False on a compressor error.
    bool Flush(bool finish);

private:
    bool Compress(bool finish) const;
    void Finish() const;

    // Finishing the stream does not change the bytes written, so the const GetData may do it.
    mutable std::vector<char> m_staging;
    mutable std::string m_output;
    mutable std::unique_ptr<zlib_deflater> m_deflater;
    mutable bool m_failed = false;
    mutable bool m_finished = false;
};

class binary_file_reader_compressed : public binary_file_reader
{
public:
    explicit binary_file_reader_compressed(std::vector<char>&& data);
    explicit binary_file_reader_compressed(const std::string& data);
    ~binary_file_reader_compressed() override;
    binary_file_reader_compressed(const binary_file_reader_compressed&) = delete;
    binary_file_reader_compressed& operator=(const binary_file_reader_compressed&) = delete;

    // Fewer bytes than asked at the end of the stream; a damaged or truncated stream makes the
    // reader fail at the first read that meets the damage.
    std::size_t Read(std::size_t len, void* dst) override;
    // Reaching the end of the stream does not make the reader bad.
    bool good() const override { return !m_failed; }
    // A stream that gives more than this many bytes fails at the read that passes it: a small
    // stream can honestly inflate to gigabytes.
    void SetOutputLimit(std::uint64_t bytes) { m_limit = bytes; }
    void Close() override;

private:
    void Start();

    std::vector<char> m_input;
    std::unique_ptr<zlib_inflater> m_inflater;
    bool m_failed = false;
    bool m_atEnd = false;
    std::uint64_t m_limit = ~std::uint64_t(0);
    std::uint64_t m_produced = 0;
};

} // namespace vx
