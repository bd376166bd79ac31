#pragma once
// Quantised arrays packed into one little-endian bit stream: items follow each other from
// bit 0 upwards with no gaps, item n of bit size b starting at bit n*b. Three forms share
// the stored type "PackedBitVector": floats quantised over their range, unsigned
// integers, and unit quaternions in 32 bits each. Meshes and rotation curves store their
// compressed data in them.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"

class PackedBitVectorFloat
{
public:
    /// chunkCount chunks of itemsPerChunk floats, chunk k at k * chunkStride bytes after
    /// source; bitSize grows by ceil(log2(range)) when adjust is set.
    void Pack(const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjust);
    /// chunkCount chunks from startItem on (-1: all remaining chunks); reads no item past
    /// the vector's end.
    void Unpack(float* destination, int itemsPerChunk, int chunkStride, int startItem = 0, int chunkCount = -1) const;

    uint32_t Count() const { return m_NumItems; }
    int GetBitSize() const { return m_BitSize; }
    float GetRange() const { return m_Range; }
    float GetStart() const { return m_Start; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    /// The bit size is at most 32 and the data holds every item.
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
};

class PackedBitVectorInt
{
public:
    void Pack(const uint16_t* values, int count);
    void Pack(const uint32_t* values, int count);
    /// Count() values, each masked to the bit size.
    void Unpack(uint16_t* destination) const;
    void Unpack(uint32_t* destination) const;

    uint32_t Count() const { return m_NumItems; }
    int GetBitSize() const { return m_BitSize; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
};

class PackedBitVectorQuat
{
public:
    void Pack(const Quaternionf* values, int count);
    void Unpack(Quaternionf* destination) const;

    uint32_t Count() const { return m_NumItems; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    bool IsConsistent() const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        // The stored layout closes the quaternion form with a second align of its own.
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
};
