#pragma once
// PPtr<T>: a reference to an engine object. In memory it is the instance ID (0 for null);
// in a file it is the pair "m_FileID" (int) and "m_PathID" (SInt64), which the persistent
// manager translates relative to the file being written or read.
#include <type_traits>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentObjectHooks.h"

/// Transfers one reference field; each transfer kind supplies an overload for its own
/// type (found through the kind at instantiation), covering the memory and file forms.
template <class TransferFunction> void TransferPPtr(int& instanceID, TransferFunction& transfer);

/// The dereference of every reference: 0 is null without touching the table; an ID not in
/// memory is loaded from its file when it has one.
inline Object* InstanceIDToObjectOrLoad(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object ? object : LoadPersistentObject(instanceID);
}

template <class T> class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
    }

    static PPtr FromInstanceID(int instanceID)
    {
        PPtr p;
        p.m_InstanceID = instanceID;
        return p;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    /// Null also when the ID names an object of another class: a reference read from a
    /// file may point anywhere, and handing it out as T would be a wrong-typed pointer.
    operator T*() const
    {
        Object* object = InstanceIDToObjectOrLoad(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object && object->IsDerivedFrom(T::kClassIDStatic) ? static_cast<T*>(object) : nullptr;
    }
    T* operator->() const { return static_cast<T*>(*this); }
    T& operator*() const { return *static_cast<T*>(*this); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    /// The type-tree type name: the literal template name, e.g. "PPtr<GameObject>".
    static const char* GetTypeString()
    {
        static const EngineString s_Name = EngineString("PPtr<") + T::GetClassStringStatic() + ">";
        return s_Name.c_str();
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferPPtr(m_InstanceID, transfer);
    }

private:
    int m_InstanceID;
};
static_assert(sizeof(PPtr<Object>) == 4, "a reference is one instance ID in memory");
