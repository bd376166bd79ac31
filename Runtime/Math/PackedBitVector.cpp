// The bit stream is written and read with a running byte index and bit offset, taking as
// many bits per step as fit in the current byte; writers OR into freshly zeroed bytes.
#include "Runtime/Math/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Rounds up to whole bytes: 5 items of 3 bits are 15 bits, and (15 + 7) / 8 gives 2. The product
// is taken in 64 bits so a large item count cannot wrap.
size_t ByteCountFor(uint64_t items, int bitSize)
{
    return size_t((items * uint64_t(bitSize) + 7) / 8);
}

uint32_t MaxValueFor(int bitSize)
{
    // Shifting a 32-bit value by 32 is undefined, so full width is answered separately. 10 bits
    // give 1023.
    return bitSize >= 32 ? 0xFFFFFFFFu : (1u << bitSize) - 1u;
}

// Appends values low bits first. It has no size check, so the caller must allocate all bytes
// beforehand and zero them.
class BitWriter
{
public:
    explicit BitWriter(uint8_t* data) : m_Data(data) {}
    void Write(uint32_t value, int bits)
    {
        int written = 0;
        while (written < bits)
        {
            // Fills the rest of the current byte at most. Ten bits starting at bit offset 6 go out
            // as 2 bits and then 8. take stays within 1 to 8, which keeps the mask shift valid.
            const int take = std::min(8 - m_Bit, bits - written);
            const uint32_t part = (value >> written) & ((1u << take) - 1u);
            m_Data[m_Byte] |= uint8_t(part << m_Bit);
            written += take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                m_Bit = 0;
                ++m_Byte;
            }
        }
    }

private:
    uint8_t* m_Data;
    size_t m_Byte = 0;
    int m_Bit = 0;
};

/// Bytes past the end read as zeros: a short array never reads outside its storage.
class BitReader
{
public:
    // The start may lie in the middle of a byte: bit 21 is byte 2, bit 5.
    BitReader(const uint8_t* data, size_t size, uint64_t startBit)
        : m_Data(data), m_Size(size), m_Byte(size_t(startBit / 8)), m_Bit(int(startBit % 8))
    {
    }
    // Mirrors BitWriter::Write piece by piece, so the widths must be asked for in the order they
    // were written. More than 32 bits would shift past the result.
    uint32_t Read(int bits)
    {
        uint32_t value = 0;
        int read = 0;
        while (read < bits)
        {
            const int take = std::min(8 - m_Bit, bits - read);
            const uint32_t byte = m_Byte < m_Size ? m_Data[m_Byte] : 0u;
            value |= ((byte >> m_Bit) & ((1u << take) - 1u)) << read;
            read += take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                m_Bit = 0;
                ++m_Byte;
            }
        }
        return value;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Byte;
    int m_Bit;
};

int BitsOfLargest(uint32_t largest)
{
    int bits = 0;
    // The bound is tested first so that the shift stays below 32. 0 needs 0 bits, 5 needs 3.
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    return bits;
}

// Uses one width for the whole array, that of its largest value, so a single large value widens
// every item.
template <class T>
void PackInts(PackedBitVectorInt& vector, const T* values, int count)
{
    count = std::max(count, 0);
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, uint32_t(values[i]));
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = uint8_t(BitsOfLargest(largest));
    vector.m_Data.clear();
    vector.m_Data.resize_initialized(ByteCountFor(uint32_t(count), vector.m_BitSize), 0);
    // An empty or all-zero array stores no bytes; the item count alone lets UnpackInts write the
    // zeros back.
    if (!vector.m_BitSize)
        return;
    BitWriter writer(vector.m_Data.data());
    for (int i = 0; i < count; ++i)
        writer.Write(uint32_t(values[i]), vector.m_BitSize);
}

// The destination must have room for m_NumItems values, as no size is passed. Values wider than T
// lose their upper bits.
template <class T>
void UnpackInts(const PackedBitVectorInt& vector, T* destination)
{
    // Capped because m_BitSize can hold up to 255, while Read builds a 32-bit value.
    const int bits = std::min<int>(vector.m_BitSize, 32);
    BitReader reader(vector.m_Data.data(), vector.m_Data.size(), 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        destination[i] = T(bits ? reader.Read(bits) : 0u);
}
} // namespace

// ---- floats ----

void PackedBitVectorFloat::Pack(const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
                                bool adjust)
{
    itemsPerChunk = std::max(itemsPerChunk, 0);
    chunkCount = std::max(chunkCount, 0);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        // chunkStride is in bytes and counts from the start of one chunk to the start of the next,
        // so values can be picked out of larger records.
        const float* items = reinterpret_cast<const float*>(base + size_t(chunk) * size_t(chunkStride));
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // The running value is the first argument on purpose: a NaN item compares false and
            // leaves both bounds as they were.
            minimum = std::min(minimum, items[i]);
            maximum = std::max(maximum, items[i]);
        }
    }
    m_NumItems = uint32_t(itemsPerChunk) * uint32_t(chunkCount);
    m_Data.clear();
    if (m_NumItems == 0)
    {
        m_Range = 0.0f;
        m_Start = 0.0f;
        m_BitSize = 0;
        return;
    }
    m_Range = maximum - minimum;
    m_Start = minimum;
    // Makes bitSize a precision per unit instead of a total, keeping the step size roughly steady.
    // Asking for 10 bits with a range of 5 adds ceil(2.32) = 3, giving 13; a range of 0.25 takes 2
    // away.
    if (adjust && m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(m_Range)));
    // When all values are equal no bits are stored, and Unpack returns m_Start for each item.
    if (minimum == maximum)
        bitSize = 0;
    else
        bitSize = std::clamp(bitSize, 1, 32); // a range too small for the bits still gets one
    m_BitSize = uint8_t(bitSize);
    m_Data.resize_initialized(ByteCountFor(m_NumItems, bitSize), 0);
    if (!bitSize)
        return;

    const uint32_t largest = MaxValueFor(bitSize);
    const float invRange = 1.0f / m_Range;
    BitWriter writer(m_Data.data());
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        const float* items = reinterpret_cast<const float*>(base + size_t(chunk) * size_t(chunkStride));
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // NaN stores as the range's start: clamp passes it through and no integer holds it
            const float u = (items[i] - m_Start) * invRange;
            const float t = u == u ? std::clamp(u, 0.0f, 1.0f) : 0.0f;
            // Adding a half rounds to the nearest step: 0.5 in 8 bits is 127.5 + 0.5 = 128.
            // Doubles are needed because a float cannot hold a 32-bit maximum exactly. The next
            // line catches t = 1, which would otherwise exceed the maximum at 32 bits.
            const double scaled = double(largest) * double(t) + 0.5;
            const uint32_t q = scaled >= double(largest) ? largest : uint32_t(scaled);
            writer.Write(q, bitSize);
        }
    }
}

void PackedBitVectorFloat::Unpack(float* destination, int itemsPerChunk, int chunkStride, int startItem,
                                  int chunkCount) const
{
    if (itemsPerChunk <= 0 || startItem < 0 || uint32_t(startItem) >= m_NumItems)
        return;
    // Only whole chunks are unpacked. With 10 items, a start of 2 and 3 items per chunk, 8 / 3
    // gives 2 chunks and the last two items are left out. startItem counts items, and a negative
    // chunkCount takes all that fit.
    const uint32_t availableChunks = (m_NumItems - uint32_t(startItem)) / uint32_t(itemsPerChunk);
    const uint32_t chunks =
        chunkCount < 0 ? availableChunks : std::min(uint32_t(chunkCount), availableChunks);
    const int bits = std::min<int>(m_BitSize, 32);
    const double scale = bits ? double(m_Range) / double(MaxValueFor(bits)) : double(m_Range);
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(startItem) * uint64_t(bits));
    uint8_t* base = reinterpret_cast<uint8_t*>(destination);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk)
    {
        float* items = reinterpret_cast<float*>(base + size_t(chunk) * size_t(chunkStride));
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t q = bits ? reader.Read(bits) : 0u;
            items[i] = float(scale * double(q) + double(m_Start));
        }
    }
}

bool PackedBitVectorFloat::IsConsistent() const
{
    // Surplus bytes are accepted; only too few for the count and width fail.
    return m_BitSize <= 32 && m_Data.size() >= ByteCountFor(m_NumItems, m_BitSize);
}

// ---- integers ----

void PackedBitVectorInt::Pack(const uint16_t* values, int count)
{
    PackInts(*this, values, count);
}

void PackedBitVectorInt::Pack(const uint32_t* values, int count)
{
    PackInts(*this, values, count);
}

void PackedBitVectorInt::Unpack(uint16_t* destination) const
{
    UnpackInts(*this, destination);
}

void PackedBitVectorInt::Unpack(uint32_t* destination) const
{
    UnpackInts(*this, destination);
}

bool PackedBitVectorInt::IsConsistent() const
{
    return m_BitSize <= 32 && m_Data.size() >= ByteCountFor(m_NumItems, m_BitSize);
}

// ---- rotations ----

namespace
{
// The component after the largest one, wrapping from 3 to 0, gets 9 bits and the other two get 10.
// With the 3-bit header that makes exactly 32 bits. Pack and Unpack must both use this rule.
int ComponentBits(int component, int largest)
{
    return component == ((largest + 1) & 3) ? 9 : 10;
}
} // namespace

// Leaves out the component of largest magnitude, which Unpack rebuilds from the unit length, so
// the input must be normalized. On a tie the lowest index is taken.
void PackedBitVectorQuat::Pack(const Quaternionf* values, int count)
{
    count = std::max(count, 0);
    m_NumItems = uint32_t(count);
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    BitWriter writer(m_Data.data());
    for (int i = 0; i < count; ++i)
    {
        const Quaternionf& q = values[i];
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(q[k]) > std::fabs(q[largest]))
                largest = k;
        // The low two bits name the omitted component and bit 2 keeps its sign: a negative
        // component 2 gives 6.
        writer.Write(uint32_t(largest + (q[largest] < 0.0f ? 4 : 0)), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            // Maps -1..1 to 0..1 before scaling. The cast below truncates, so in 10 bits 1 becomes
            // 1023 and 0 becomes 511.
            const float t = std::clamp((q[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(uint32_t(t * float((1u << bits) - 1u)), bits);
        }
    }
}

void PackedBitVectorQuat::Unpack(Quaternionf* destination) const
{
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3);
        Quaternionf q;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            const uint32_t value = reader.Read(bits);
            q[k] = float(double(value) / ((double((1u << bits) - 1u)) * 0.5) - 1.0);
            sum += q[k] * q[k];
        }
        // Quantized components can have squares adding up to slightly more than 1; the check then
        // gives 0 where the square root would be NaN.
        const float rest = 1.0f - sum;
        q[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if (header & 4)
            q[largest] = -q[largest];
        destination[i] = q;
    }
}

bool PackedBitVectorQuat::IsConsistent() const
{
    return m_Data.size() >= size_t(m_NumItems) * 4;
}
