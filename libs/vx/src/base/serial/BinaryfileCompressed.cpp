#include "base/serial/BinaryfileCompressed.h"

#include "base/serial/deflate.h"

#include <algorithm>
#include <cstring>

namespace vx {
namespace {

// Staging many small values into blocks keeps the compressor from being called per value.
constexpr std::size_t kStagingSize = 32768;

} // namespace

binary_file_writer_compressed::binary_file_writer_compressed()
    : m_deflater(std::make_unique<zlib_deflater>(kDeflateBestLevel))
{
    m_staging.reserve(kStagingSize);
    m_failed = !m_deflater->good();
}

binary_file_writer_compressed::~binary_file_writer_compressed() = default;

bool binary_file_writer_compressed::Compress(bool finish) const
{
    if (m_failed || !m_deflater)
        return false;
    if (!m_deflater->Write(m_staging.data(), m_staging.size(), finish, m_output))
        m_failed = true;
    m_staging.clear();
    // A finished or failed stream takes no more input.
    if (m_failed || finish)
        m_deflater.reset();
    if (finish)
        m_finished = true;
    return !m_failed;
}

void binary_file_writer_compressed::Finish() const
{
    if (m_finished)
        return;
    Compress(true);
    m_finished = true;
    m_deflater.reset();
}

std::size_t binary_file_writer_compressed::Write(std::size_t len, const void* data)
{
    if (m_failed || m_finished || len == 0)
        return 0;
    const auto* in = static_cast<const char*>(data);
    std::size_t taken = 0;
    while (taken < len) {
        const std::size_t n = std::min(len - taken, kStagingSize - m_staging.size());
        m_staging.insert(m_staging.end(), in + taken, in + taken + n);
        if (m_staging.size() == kStagingSize && !Compress(false))
            return taken; // the bytes of the failed block were not taken
        taken += n;
    }
    return len;
}

void binary_file_writer_compressed::Close()
{
    Finish();
}

const std::string& binary_file_writer_compressed::GetData() const
{
    Finish();
    return m_output;
}

std::string& binary_file_writer_compressed::GetData()
{
    Finish();
    return m_output;
}

bool binary_file_writer_compressed::Flush(bool finish)
{
    if (m_finished)
        return !m_failed;
    return Compress(finish);
}

binary_file_reader_compressed::binary_file_reader_compressed(std::vector<char>&& data)
    : m_input(std::move(data))
{
    Start();
}

binary_file_reader_compressed::binary_file_reader_compressed(const std::string& data)
    : m_input(data.begin(), data.end())
{
    Start();
}

binary_file_reader_compressed::~binary_file_reader_compressed() = default;

void binary_file_reader_compressed::Start()
{
    m_inflater = std::make_unique<zlib_inflater>();
    m_failed = !m_inflater->good();
    m_inflater->SetInput(m_input.data(), m_input.size());
    m_atEnd = m_input.empty();
}

std::size_t binary_file_reader_compressed::Read(std::size_t len, void* dst)
{
    if (m_failed || m_atEnd || len == 0 || !m_inflater)
        return 0;
    const std::size_t n = m_inflater->Read(dst, len);
    if (!m_inflater->good())
        m_failed = true;
    else if (m_inflater->finished())
        m_atEnd = true;
    return n;
}

void binary_file_reader_compressed::Close()
{
    m_atEnd = true;
    m_inflater.reset();
}

} // namespace vx
