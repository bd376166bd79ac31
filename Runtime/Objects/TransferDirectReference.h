#pragma once
// Direct references: a GameObject's component list, a component's GameObject and the
// Transform hierarchy hold plain pointers in memory, but are transferred exactly like PPtr
// fields, so a file cannot tell the two kinds apart. Including this header lets every
// transfer kind take a `T*` field (T an engine object class) as a reference; it is meant
// for the .cpp files that instantiate transfer routines.
#include <cstdint>
#include <type_traits>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// Meta flags of the hierarchy links (followed when collecting reachable objects).
inline constexpr uint32_t kMetaFlagsHierarchyReference = 0x10041;
/// Meta flags of a Transform's parent link (not followed: a child does not pull its parent).
inline constexpr uint32_t kMetaFlagsParentReference = 0x10001;

/// The object a reference read from a stream names, turned into a pointer at once: with
/// kResolvePendingReferences the object in the table, else the pending one, else a freshly
/// produced one not yet read; otherwise the plain dereference (which may load). Null for 0.
Object* ResolveDirectReference(int instanceID, uint32_t transferFlags);

/// Null unless the object is of class T (a stored reference may name anything).
template <class T> T* DirectReferenceCast(Object* object)
{
    if constexpr (std::is_same_v<T, Object>)
        return object;
    else
        return object && object->IsDerivedFrom(T::kClassIDStatic) ? static_cast<T*>(object) : nullptr;
}

template <class T, class TransferFunction>
void TransferDirectReference(T*& pointer, TransferFunction& transfer)
{
    if (transfer.IsReading())
    {
        // The slot may be fresh array storage: it is not looked at before it is set.
        int instanceID = 0;
        TransferPPtr(instanceID, transfer);
        pointer = DirectReferenceCast<T>(ResolveDirectReference(instanceID, transfer.GetFlags()));
        return;
    }
    const int original = pointer ? pointer->GetInstanceID() : 0;
    int instanceID = original;
    TransferPPtr(instanceID, transfer);
    if (transfer.IsRemapping() && instanceID != original)
        pointer =
            DirectReferenceCast<T>(InstanceIDToObjectOrLoad(instanceID)); // only a write-back changes the ID
}

template <class T>
requires std::is_base_of_v<Object, T>
struct SerializeTraits<T*>
{
    template <class TransferFunction> static void Transfer(T*& pointer, TransferFunction& transfer)
    {
        TransferDirectReference(pointer, transfer);
    }
};

template <class T>
requires std::is_base_of_v<Object, T>
struct SerializeTypeName<T*>
{
    static const char* Get() { return PPtr<T>::GetTypeString(); }
};

/// The six transfer kinds of a record's out-of-line Transfer, so units that only see its
/// declaration link whether or not the defining unit inlined its own uses.
#define ORVEX_INSTANTIATE_VALUE_TRANSFER(klass)                                                              \
    template void klass::Transfer(StreamedBinaryWriter&);                                                    \
    template void klass::Transfer(StreamedBinaryReader&);                                                    \
    template void klass::Transfer(PPtrRemapper&);                                                            \
    template void klass::Transfer(TypeTreeGenerator&);                                                       \
    template void klass::Transfer(SwappingStreamedBinaryReader&);                                            \
    template void klass::Transfer(SafeBinaryReader&);
/// Explicit instantiations of a class's transfer routine for the six transfer kinds, and
/// its six SerializeWith overrides. Use in the class's .cpp after the routine's definition.
#define ORVEX_INSTANTIATE_TRANSFER(klass)                                                                    \
    ORVEX_INSTANTIATE_VALUE_TRANSFER(klass)                                                                  \
    ORVEX_IMPLEMENT_SERIALIZE_WITH(klass)
