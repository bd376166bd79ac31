#pragma once
// The writing transfer kind: every field's bytes in native (little-endian) order through a
// CachedWriter. kSwap builds the same stream in the other byte order; only tools and tests
// need that form.
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"

template <class Derived, bool kSwap>
class StreamedBinaryWriterBase : public TransferBase
{
public:
    explicit StreamedBinaryWriterBase(uint32_t flags = 0, MemLabelIdentifier label = kMemDefault)
        : TransferBase(flags | (kSwap ? uint32_t(kSwapEndianess) : 0u), label)
    {
    }

    bool IsWriting() const { return true; }
    CachedWriter& GetCachedWriter() { return m_Cache; }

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
    void TransferBasicData(const T& data)
    {
        if constexpr (kSwap && sizeof(T) > 1)
        {
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
            m_Cache.Write(data);
    }

    template <class T>
    void TransferString(T& data)
    {
        int32_t length = int32_t(data.size());
        TransferBasicData(length);
        m_Cache.Write(data.data(), data.size());
    }

    template <class T>
    void TransferSTLStyleArray(T& data)
    {
        typedef typename ArrayTransferTraits<T>::Element Element;
        int32_t count = int32_t(data.size());
        TransferBasicData(count);
        if constexpr (kIsBasicTransferType<Element> && (!kSwap || sizeof(Element) == 1))
            m_Cache.Write(data.data(), data.size() * sizeof(Element));
        else
            for (Element& element : data)
                Transfer(element, "data");
    }

    void Align() { m_Cache.Align(); }

    /// A 16-bit list: the count, then each element as 2 bytes.
    template <class Array>
    void TransferUInt16Array(Array& data, const char* name = "indices")
    {
        static_assert(std::is_same_v<typename ArrayTransferTraits<Array>::Element, uint16_t>, "16-bit elements");
        TransferSTLStyleArray(data);
    }

    /// The byte count of typeless data (the bytes follow with TransferTypelessDataContent).
    void TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags = 0, const char* name = nullptr)
    {
        TransferBasicData(byteCount);
    }
    /// The bytes themselves, then Align.
    void TransferTypelessDataContent(uint32_t byteCount, const void* data)
    {
        m_Cache.Write(data, byteCount);
        m_Cache.Align();
    }

    void TransferStreamingInfo(StreamingInfo& info)
    {
        TransferBasicData(info.offset);
        TransferBasicData(info.size);
        TransferString(info.path);
        m_Cache.Align();
    }

    /// A reference: in file form (file ID, path ID) through the persistent manager,
    /// otherwise the instance ID and a zero path ID.
    void TransferInstanceID(int& instanceID);

protected:
    CachedWriter m_Cache;
};

class StreamedBinaryWriter : public StreamedBinaryWriterBase<StreamedBinaryWriter, false>
{
public:
    using StreamedBinaryWriterBase::StreamedBinaryWriterBase;
};

void TransferPPtr(int& instanceID, StreamedBinaryWriter& transfer);

#include "Runtime/Objects/PersistentObjectHooks.h"

template <class Derived, bool kSwap>
void StreamedBinaryWriterBase<Derived, kSwap>::TransferInstanceID(int& instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (NeedsInstanceIDRemapping())
    {
        LocalSerializedObjectIdentifier identifier;
        InstanceIDToFileIDAndPathID(instanceID, identifier);
        fileID = identifier.localSerializedFileIndex;
        pathID = identifier.localIdentifierInFile;
    }
    TransferBasicData(fileID);
    TransferBasicData(pathID);
}
