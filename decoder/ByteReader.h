// Bounded little-endian reader over bytes in memory. A read past the end yields zeros and sets a
// sticky failure flag, so a caller can read a whole header and test once.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint8_t U8() {
        if (!Has(1)) return 0;
        return data[pos++];
    }
    uint16_t U16() {
        if (!Has(2)) return 0;
        uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return 0;
        uint32_t v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                     uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    // Pointer to the next n bytes, or null (and failed) when fewer remain.
    const uint8_t* Bytes(size_t n) {
        if (!Has(n)) return nullptr;
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }

    size_t Offset() const { return pos; }
    size_t Left() const { return size - pos; }
    bool Failed() const { return failed; }

  private:
    bool Has(size_t n) {
        if (failed || size - pos < n) {
            failed = true;
            pos = size;
            return false;
        }
        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool failed = false;
};
