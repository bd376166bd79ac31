#pragma once
// The reading transfer kinds over a CachedReader. StreamedBinaryReader reads native
// (little-endian) data; SwappingStreamedBinaryReader (same layout, flag 0x200 always set)
// byte-swaps every 2-, 4- and 8-byte scalar after reading. Strings, byte arrays and
// typeless data are never swapped. Counts and sizes from the data are checked against the
// bytes that remain before anything is allocated.
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"

/// One resource-image companion of a serialized file, read whole: its bytes are allocated
/// under the label Resource, the record itself under the label File.
struct ResourceImage
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

/// The resource-image companions of the file being read, by companion index (0 "resG",
/// 1 "res"; the third slot is unused). The SerializedFile owns them; readers get a copy.
struct ResourceImageInfo
{
    ResourceImage* images[3] = {nullptr, nullptr, nullptr};
};

template <class Derived, bool kSwap>
class StreamedBinaryReaderBase : public TransferBase
{
public:
    explicit StreamedBinaryReaderBase(uint32_t flags = 0, MemLabelIdentifier label = kMemDefault)
        : TransferBase(flags | (kSwap ? uint32_t(kSwapEndianess) : 0u), label)
    {
    }

    bool IsReading() const { return true; }
    CachedReader& GetCachedReader() { return m_Cache; }
    ResourceImageInfo& GetResourceImageInfo() { return m_ResourceImage; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (kIsBasicTransferType<T>)
            TransferBasicData(data);
        else if constexpr (StringTransferTraits<T>::kIsString)
            TransferString(data);
        else if constexpr (ArrayTransferTraits<T>::kIsArray)
            TransferSTLStyleArray(data);
        else
            SerializeTraits<T>::Transfer(data, static_cast<Derived&>(*this));
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte is accepted; only 0 and 1 are valid bools in memory.
            uint8_t byte;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    template <class T>
    void TransferString(T& data)
    {
        int32_t length = 0;
        TransferBasicData(length);
        if (length < 0 || !m_Cache.CheckReadable(size_t(length)))
        {
            ReportBadCount(length);
            data.clear();
            return;
        }
        data.resize(size_t(length));
        if (length)
            m_Cache.Read(&data[0], size_t(length));
    }

    template <class T>
    void TransferSTLStyleArray(T& data)
    {
        typedef typename ArrayTransferTraits<T>::Element Element;
        int32_t count = 0;
        TransferBasicData(count);
        // Every element takes at least one byte of the stream (scalars their full size).
        const size_t minimumElementSize =
            kIsBasicTransferType<Element> || kIsStreamedAsWords<Element> ? sizeof(Element) : 1;
        if (count < 0 || !m_Cache.CheckReadable(size_t(count) * minimumElementSize))
        {
            ReportBadCount(count);
            ArrayTransferTraits<T>::Resize(data, 0);
            return;
        }
        ArrayTransferTraits<T>::AdoptReaderLabel(data, GetMemLabel());
        if (!ArrayTransferTraits<T>::Resize(data, size_t(count)))
        {
            ArrayTransferTraits<T>::Resize(data, 0);
            return;
        }
        if constexpr (kIsBasicTransferType<Element> && !std::is_same_v<Element, bool>)
        {
            if (count)
                m_Cache.Read(data.data(), size_t(count) * sizeof(Element));
            if constexpr (kSwap)
                SwapEndianArray(data.data(), size_t(count));
        }
        else if constexpr (kIsStreamedAsWords<Element>)
        {
            static_assert(sizeof(Element) % 4 == 0, "whole 4-byte words");
            if (count)
                m_Cache.Read(data.data(), size_t(count) * sizeof(Element));
            if constexpr (kSwap)
                SwapEndianArray(reinterpret_cast<uint32_t*>(data.data()), size_t(count) * sizeof(Element) / 4);
        }
        else
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }

    void Align() { m_Cache.Align(); }

    /// A 16-bit list (a sprite's "indices"): the count, checked against the bytes left, then
    /// the elements in one read (each swapped by the swapping reader).
    template <class Array>
    void TransferUInt16Array(Array& data, const char* name = "indices")
    {
        static_assert(std::is_same_v<typename ArrayTransferTraits<Array>::Element, uint16_t>, "16-bit elements");
        TransferSTLStyleArray(data);
    }

    /// Raw bytes through the cursor.
    void ReadDirect(void* buffer, size_t byteCount) { m_Cache.Read(buffer, byteCount); }

    /// Reads the byte count; a count beyond the remaining bytes is reported and becomes 0.
    void TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags = 0, const char* name = nullptr)
    {
        TransferBasicData(byteCount);
        if (!m_Cache.CheckReadable(byteCount))
            byteCount = 0;
    }
    /// Reads the bytes into data, or skips them when data is null; then Align.
    void TransferTypelessDataContent(uint32_t byteCount, void* data)
    {
        if (data)
            m_Cache.Read(data, byteCount);
        else
            m_Cache.Skip(byteCount);
        m_Cache.Align();
    }

    void TransferStreamingInfo(StreamingInfo& info)
    {
        TransferBasicData(info.offset);
        TransferBasicData(info.size);
        TransferString(info.path);
        m_Cache.Align();
    }

    void TransferInstanceID(int& instanceID);

protected:
    // The cursor has logged the corruption message for an oversized count; a negative one
    // is corruption too and leaves the cursor failed.
    void ReportBadCount(int32_t count)
    {
        if (count < 0)
            m_Cache.CheckRange(m_Cache.GetMaximumPosition() + 1, 0);
    }

    CachedReader m_Cache;
    ResourceImageInfo m_ResourceImage;
};

class StreamedBinaryReader : public StreamedBinaryReaderBase<StreamedBinaryReader, false>
{
public:
    using StreamedBinaryReaderBase::StreamedBinaryReaderBase;
};

void TransferPPtr(int& instanceID, StreamedBinaryReader& transfer);

#include "Runtime/Objects/PersistentObjectHooks.h"

template <class Derived, bool kSwap>
void StreamedBinaryReaderBase<Derived, kSwap>::TransferInstanceID(int& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    TransferBasicData(fileID);
    TransferBasicData(pathID);
    if (NeedsInstanceIDRemapping())
    {
        LocalSerializedObjectIdentifier identifier;
        identifier.localSerializedFileIndex = fileID;
        identifier.localIdentifierInFile = pathID;
        instanceID = FileIDAndPathIDToInstanceID(identifier);
    }
    else
        instanceID = fileID;
}
