#pragma once
// Typed little-endian reads and writes shared by the tagged binary files and the binary file with
// a running CRC. The derived class supplies only the raw transfer:
//   bool WriteBytes(std::size_t len, const void* data)  true when all len bytes were written
//   bool ReadBytes(std::size_t len, void* dst)          true when all len bytes arrived
// Byte forms: bool and char 1 byte, 16-bit 2, 32-bit integers and float 4 (a 64-bit argument
// gives its low 4 bytes), double 8; a string is a 4-byte length and its bytes; arrays are their
// elements back to back without a count.

#include "base/serial/byteorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::detail {

// Variable-length data is moved in pieces of this size, so that a damaged length read from a
// file can only make the reader run into the end of the data, never allocate gigabytes first.
constexpr std::size_t kTransferPiece = 64 * 1024;

template <class Derived> class typed_writer
{
public:
    bool WriteBool(bool value) { return Put<std::uint8_t>(value ? 1 : 0); }
    bool WriteChar(const char& value) { return Put<char>(value); }
    bool WriteInt16(std::int16_t value) { return Put<std::int16_t>(value); }
    bool WriteInt32(int value) { return Put<std::int32_t>(static_cast<std::int32_t>(value)); }
    bool WriteInt32(long value) { return Put<std::uint32_t>(static_cast<std::uint32_t>(value)); }
    bool WriteUInt32(unsigned int value) { return Put<std::uint32_t>(value); }
    bool WriteUInt32(unsigned long value) { return Put<std::uint32_t>(static_cast<std::uint32_t>(value)); }
    bool WriteFloat(float value) { return Put<float>(value); }
    bool WriteDouble(double value) { return Put<double>(value); }

    bool WriteString(const std::string& s)
    {
        return WriteUInt32(static_cast<unsigned long>(s.size())) && self().WriteBytes(s.size(), s.data());
    }

    bool WriteInt32Array(std::size_t count, const int* values)
    {
        return PutArray<std::int32_t>(count, values);
    }
    bool WriteInt32Array(std::size_t count, const long* values)
    {
        return PutArray<std::uint32_t>(count, values);
    }
    bool WriteUInt32Array(std::size_t count, const unsigned int* values)
    {
        return PutArray<std::uint32_t>(count, values);
    }
    bool WriteUInt32Array(std::size_t count, const unsigned long* values)
    {
        return PutArray<std::uint32_t>(count, values);
    }
    bool WriteFloatArray(std::size_t count, const float* values) { return PutArray<float>(count, values); }
    bool WriteDoubleArray(std::size_t count, const double* values) { return PutArray<double>(count, values); }

protected:
    template <class Stored> bool Put(Stored value)
    {
        char bytes[sizeof(Stored)];
        le::Put(bytes, value);
        return self().WriteBytes(sizeof(Stored), bytes);
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    template <class Stored, class T> bool PutArray(std::size_t count, const T* values)
    {
        constexpr std::size_t kBlock = 1024;
        char bytes[kBlock * sizeof(Stored)];
        for (std::size_t at = 0; at < count;) {
            const std::size_t n = std::min(kBlock, count - at);
            for (std::size_t i = 0; i < n; ++i)
                le::Put(bytes + i * sizeof(Stored), static_cast<Stored>(values[at + i]));
            if (!self().WriteBytes(n * sizeof(Stored), bytes))
                return false;
            at += n;
        }
        return true;
    }
};

template <class Derived> class typed_reader
{
public:
    bool ReadBool(bool& value) { return Get<std::uint8_t>(value); }

    // The older boolean form: the byte taken as signed, so only 1..127 are true.
    // The value is false whenever the byte did not arrive.
    bool ReadCharBool(bool& value)
    {
        std::int8_t byte = 0;
        const bool ok = Get<std::int8_t>(byte);
        value = ok && byte > 0;
        return ok;
    }

    bool ReadChar(char& value) { return Get<char>(value); }
    bool ReadInt16(std::int16_t& value) { return Get<std::int16_t>(value); }
    bool ReadInt32(int& value) { return Get<std::int32_t>(value); }
    bool ReadInt32(long& value) { return Get<std::int32_t>(value); }
    bool ReadUInt32(unsigned int& value) { return Get<std::uint32_t>(value); }
    bool ReadUInt32(unsigned long& value) { return Get<std::uint32_t>(value); }
    bool ReadFloat(float& value) { return Get<float>(value); }
    bool ReadDouble(double& value) { return Get<double>(value); }

    // The string is cleared after its length arrived; a length beyond the data makes the read
    // fail once the data runs out.
    bool ReadString(std::string& s)
    {
        std::uint32_t len = 0;
        if (!Get<std::uint32_t>(len))
            return false;
        s.clear();
        while (s.size() < len) {
            const std::size_t at = s.size();
            const std::size_t piece = std::min<std::size_t>(kTransferPiece, len - at);
            s.resize(at + piece);
            if (!self().ReadBytes(piece, s.data() + at)) {
                s.resize(at);
                return false;
            }
        }
        return true;
    }

    bool ReadInt32Array(std::size_t count, int* values) { return GetArray<std::int32_t>(count, values); }
    bool ReadInt32Array(std::size_t count, long* values) { return GetArray<std::int32_t>(count, values); }
    bool ReadUInt32Array(std::size_t count, unsigned int* values)
    {
        return GetArray<std::uint32_t>(count, values);
    }
    bool ReadUInt32Array(std::size_t count, unsigned long* values)
    {
        return GetArray<std::uint32_t>(count, values);
    }
    bool ReadFloatArray(std::size_t count, float* values) { return GetArray<float>(count, values); }
    bool ReadDoubleArray(std::size_t count, double* values) { return GetArray<double>(count, values); }

protected:
    // Leaves value unchanged when the bytes did not all arrive.
    template <class Stored, class T> bool Get(T& value)
    {
        char bytes[sizeof(Stored)];
        if (!self().ReadBytes(sizeof(Stored), bytes))
            return false;
        value = static_cast<T>(le::Get<Stored>(bytes));
        return true;
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    template <class Stored, class T> bool GetArray(std::size_t count, T* values)
    {
        constexpr std::size_t kBlock = 1024;
        char bytes[kBlock * sizeof(Stored)];
        for (std::size_t at = 0; at < count;) {
            const std::size_t n = std::min(kBlock, count - at);
            if (!self().ReadBytes(n * sizeof(Stored), bytes))
                return false;
            for (std::size_t i = 0; i < n; ++i)
                values[at + i] = static_cast<T>(le::Get<Stored>(bytes + i * sizeof(Stored)));
            at += n;
        }
        return true;
    }
};

} // namespace vx::detail
