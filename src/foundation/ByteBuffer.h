#pragma once
// Growable big-endian byte buffer. A read past the end sets the error flag, gives 0 and
// still advances the position.

#include <cstddef>
#include <cstdint>

class ByteBuffer {
public:
    static constexpr uint32_t kDoublingLimit = 64 * 1024;
    static constexpr uint32_t kLinearGrowth = 64 * 1024;
    static constexpr uint32_t kMinimumSize = 256;
    static constexpr uint32_t kExtraOverNeed = 1024;

    ByteBuffer() = default;
    // Reads over bytes the caller keeps; the first write copies them.
    ByteBuffer(const uint8_t* bytes, uint32_t size);
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    bool WriteU8(uint8_t v);
    bool WriteU16(uint16_t v);
    bool WriteU32(uint32_t v);
    bool WriteDouble(double v);
    bool WriteBytes(const void* bytes, uint32_t count);

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    double ReadDouble();
    // Copies count bytes (zeros past the end, with the error flag).
    bool ReadBytes(void* out, uint32_t count);

    uint32_t Position() const { return position; }
    void SetPosition(uint32_t p) { position = p; }
    uint32_t Size() const { return size; }
    const uint8_t* Data() const { return data; }
    bool HasError() const { return error; }
    bool OwnsBytes() const { return ownsBytes; }

private:
    bool EnsureRoom(uint32_t count);
    // Whether count bytes can be read here; otherwise flags the error and steps over them.
    bool CanRead(uint32_t count);

    bool error = false;
    bool ownsBytes = true;
    uint8_t* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};
