#pragma once
// The type-tree-driven reading kind: reads an object whose stored layout differs from its
// class's current one. Each field a transfer routine asks for is looked up by name among
// the children of the current stored node, then read at its stored position, converted
// when its primitive type changed, found under a former name, or left at its default when
// absent. Stored fields the class no longer declares are skipped by sizes computed from
// the tree and the array counts in the data. Every position stays inside the object.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Serialize/TypeTree.h"

class SafeBinaryReader : public TransferBase
{
public:
    enum
    {
        kNeedConversion = -1,
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
    };

    explicit SafeBinaryReader(uint32_t flags = 0, MemLabelIdentifier label = kMemDefault);
    ~SafeBinaryReader();
    SafeBinaryReader(const SafeBinaryReader&) = delete;
    SafeBinaryReader& operator=(const SafeBinaryReader&) = delete;

    /// Binds the reader to one stored object: [start, start + size) of the source, laid out
    /// as the tree says.
    void Begin(const TypeTree& storedTree, CacheReaderBase* source, size_t start, size_t size);
    /// Detaches the cursor; returns the furthest byte the reads asked for, relative to start
    /// (more than the size when the data ran out).
    size_t End();

    bool IsReading() const { return true; }
    /// Bytes of the stored object.
    size_t GetObjectSize() const { return m_Size; }
    CachedReader& GetCachedReader() { return m_Cache; }
    /// Absolute stream position of the stored field being read.
    size_t GetCurrentFieldPosition() const
    {
        return m_FieldStackTop ? size_t(m_FieldStackTop->position) : m_CurrentFieldPosition;
    }
    void SetCurrentFieldPosition(size_t position) { m_CurrentFieldPosition = position; }

    int BeginTransfer(const char* name, const char* typeName, TypeConverterFunction* converter, bool anyType);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    void SetVersion(int version);
    /// Replaces the declared type name of the open entry; former field names are then
    /// looked up under it (a script component's fields under its script's class name).
    void SetDeclaredTypeName(const char* typeName)
    {
        if (m_FieldStackTop)
            m_FieldStackTop->typeName = typeName;
    }
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsVersionAtMost(int version) const;
    /// Whether the field last opened by BeginTransfer was in the stored data.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    void Align() {}

    /// A 16-bit list by its stored "Array": nothing when the data has none; elements the
    /// stored type lacks stay 0, a stored type of another kind goes through its converter.
    template <class Array>
    void TransferUInt16Array(Array& data, const char* name = "indices")
    {
        static_assert(std::is_same_v<typename ArrayTransferTraits<Array>::Element, uint16_t>, "16-bit elements");
        Transfer(data, name);
    }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TypeConverterFunction converter = nullptr;
        const int result = BeginTransfer(name, SerializeTypeName<T>::Get(), &converter, false);
        if (result == kNotFound)
            return;
        if (result > 0)
        {
            if constexpr (kIsBasicTransferType<T>)
                ReadBasicAt(data, m_FieldStackTop->position);
            else if constexpr (StringTransferTraits<T>::kIsString)
                TransferString(data);
            else if constexpr (ArrayTransferTraits<T>::kIsArray)
                TransferSTLStyleArray(data);
            else
                SerializeTraits<T>::Transfer(data, *this);
        }
        else if (converter)
            converter(&data, *this);
        EndTransfer();
    }

    /// The string's "Array" child: count, then the characters.
    template <class T>
    void TransferString(T& data)
    {
        int32_t count = 0;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        const int64_t at = ElementZeroPosition("char", count, 1);
        if (at >= 0)
        {
            data.resize(size_t(count));
            if (count)
                ReadBytesAt(&data[0], size_t(count), at);
        }
        EndArrayTransfer();
    }

    template <class T>
    void TransferSTLStyleArray(T& data)
    {
        typedef typename ArrayTransferTraits<T>::Element Element;
        int32_t count = 0;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        ArrayTransferTraits<T>::AdoptReaderLabel(data, GetMemLabel());
        if constexpr (kIsBasicTransferType<Element> && !std::is_same_v<Element, bool>)
        {
            // Elements stored with the same type sit back to back: one read for all.
            const int64_t at = ElementZeroPosition(SerializeTypeName<Element>::Get(), count, sizeof(Element));
            if (at >= 0)
            {
                if (ArrayTransferTraits<T>::Resize(data, size_t(count)) && count)
                {
                    ReadBytesAt(data.data(), size_t(count) * sizeof(Element), at);
                    if (ConvertEndianess())
                        SwapEndianArray(data.data(), size_t(count));
                }
                EndArrayTransfer();
                return;
            }
        }
        const size_t existing = data.size();
        if (!CountFits(count, 1) || !ArrayTransferTraits<T>::Resize(data, size_t(count)))
        {
            ArrayTransferTraits<T>::Resize(data, 0);
            EndArrayTransfer();
            return;
        }
        // A field the stored element lacks is left as it is: an entry the list already had
        // keeps its value, a new one its default, never what the storage held before.
        for (size_t i = 0; i < data.size(); ++i)
        {
            if (i >= existing)
                data[i] = Element();
            Transfer(data[i], "data");
        }
        EndArrayTransfer();
    }

    /// Typeless data without a name is stored as "_typelessdata".
    void TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags = 0, const char* name = nullptr);
    void TransferTypelessDataContent(uint32_t byteCount, void* data);
    void TransferStreamingInfo(StreamingInfo& info, const char* name = "m_StreamData");
    void TransferInstanceID(int& instanceID);

    template <class T>
    void ReadBasicAt(T& data, int64_t position)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            ReadBytesAt(&byte, 1, position);
            data = byte != 0;
        }
        else
        {
            ReadBytesAt(&data, sizeof(T), position);
            if (ConvertEndianess())
                SwapEndianBytes(data);
        }
    }
    /// Whether count elements of at least minimumElementSize bytes fit in what is left of
    /// the object (blob arrays check before they allocate).
    bool CountFitsObject(int32_t count, size_t minimumElementSize) { return CountFits(count, minimumElementSize); }
    /// Reads inside the object; outside it the bytes are zeros and the cursor fails.
    void ReadBytesAt(void* destination, size_t count, int64_t position);

private:
    struct FieldRecord
    {
        TypeTreeIterator node;
        const char* typeName;
        int32_t position;
        int32_t version;
        int32_t childPosition;
        TypeTreeIterator child;
    };
    struct ArrayRecord
    {
        int32_t elementIndex;
        int32_t cachedPosition;
        int32_t cachedIndex;
    };

    void PushField(const TypeTreeIterator& node, const char* typeName, int64_t position);
    /// Position after a stored node that starts at position (the node and its data).
    int64_t SkipNode(const TypeTreeIterator& node, int64_t position);
    int32_t ReadCountAt(int64_t position);
    /// Opens element 0 of the open array when it is stored as elementType of elementSize
    /// bytes without alignment, and the count fits in the object; its position or -1.
    int64_t ElementZeroPosition(const char* elementType, int32_t count, size_t elementSize);
    bool CountFits(int32_t count, size_t minimumElementSize);
    int64_t ObjectEnd() const { return int64_t(m_Start) + int64_t(m_Size); }

    CachedReader m_Cache;
    TypeTreeIterator m_Root;
    uint32_t m_Start = 0;
    uint32_t m_Size = 0;
    dynamic_array<FieldRecord> m_FieldStack;
    FieldRecord* m_FieldStackTop = nullptr;
    dynamic_array<ArrayRecord> m_ArrayStack;
    ArrayRecord* m_ArrayStackTop = nullptr;
    bool m_DidReadLastProperty = false;
    int64_t m_TypelessPosition = 0;
    int64_t m_FurthestRead = 0;
    size_t m_CurrentFieldPosition = 0;
    bool m_Attached = false;
};

void TransferPPtr(int& instanceID, SafeBinaryReader& transfer);
