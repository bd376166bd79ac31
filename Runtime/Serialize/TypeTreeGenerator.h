#pragma once
// The transfer kind that describes a class: every field a transfer routine declares
// becomes a node of a TypeTree, with its type name, byte size, version, meta flags and
// byte offset inside the object.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

/// The field name of typeless data and streaming info, whose operations carry no name.
inline constexpr const char* kTypelessDataName = "_typelessdata";
inline constexpr const char* kStreamingInfoName = "m_StreamData";

class TypeTreeGenerator : public TransferBase
{
public:
    /// object and objectSize bound the addresses recorded as byte offsets (null: none).
    TypeTreeGenerator(TypeTree& tree, uint32_t flags, const void* object = nullptr, size_t objectSize = 0,
                      MemLabelIdentifier label = kMemTypeTree);

    /// The managed instance of a script component: its fields record offsets with bit 31.
    void SetScriptData(const void* data, size_t size)
    {
        m_ScriptData = static_cast<const uint8_t*>(data);
        m_ScriptDataSize = size;
    }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (kIsBasicTransferType<T>)
        {
            BeginTransfer(name, SerializeTypeName<T>::Get(), &data, metaFlags);
            CurrentNode().m_ByteSize = int32_t(sizeof(T));
            EndTransfer();
        }
        else if constexpr (StringTransferTraits<T>::kIsString)
        {
            BeginTransfer(name, "string", &data, metaFlags);
            DeclareCharArray();
            EndTransfer();
        }
        else if constexpr (ArrayTransferTraits<T>::kIsArray)
        {
            typedef typename ArrayTransferTraits<T>::Element Element;
            BeginTransfer(name, SerializeTypeName<T>::Get(), &data, metaFlags); // "vector", or "map"
            BeginArrayTransfer("Array", "Array", nullptr, 0);
            Element element{};
            Transfer(element, "data");
            EndArrayTransfer();
            EndTransfer();
        }
        else
        {
            BeginTransfer(name, SerializeTypeName<T>::Get(), &data, metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            EndTransfer();
        }
    }

    void BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();

    void Align();
    void SetVersion(int version);

    /// A "Vector2f" field marked 0x200000 with its two "float" children "x" and "y".
    template <class Vector>
    void TransferVector2f(Vector& value, const char* name, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, "Vector2f", &value, metaFlags | 0x200000u);
        Transfer(value.x, "x");
        Transfer(value.y, "y");
        EndTransfer();
    }
    template <class Array>
    void TransferUInt16Array(Array& data, const char* name = "indices")
    {
        Transfer(data, name);
    }

    /// Named by name, or the protocol's typeless-data name when null.
    void TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags = 0, const char* name = nullptr);
    void TransferTypelessDataContent(uint32_t byteCount, const void* data) { m_InTypelessData = false; }
    void TransferStreamingInfo(StreamingInfo& info, const char* name = kStreamingInfoName);
    /// The members of a reference node, for engine and script fields alike: "m_FileID"
    /// (int) and "m_PathID" (SInt64), both internal (0x1).
    void TransferInstanceID(int& instanceID);

    TypeTree& GetTypeTree() { return m_Tree; }
    bool IsInTypelessData() const { return m_InTypelessData; }

private:
    TypeTreeNode& CurrentNode() { return m_Tree.GetNode(m_Current.GetIndex()); }
    void DeclareCharArray();

    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    const uint8_t* m_Object;
    size_t m_ObjectSize;
    const uint8_t* m_ScriptData = nullptr;
    size_t m_ScriptDataSize = 0;
    int32_t m_NextIndex = 0;
    bool m_InTypelessData = false;
};

void TransferPPtr(int& instanceID, TypeTreeGenerator& transfer);

/// Replaces the tree with the layout of the object's class, as its transfer routine
/// declares it under a root "Base" of the class name.
void BuildTypeTreeOfObject(Object& object, TypeTree& tree, uint32_t flags);
