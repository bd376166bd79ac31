#pragma once
// Holder of one global object created at a controlled time under a memory label:
//   mode 0 creates it at registration, mode 1 during the registry's init pass, mode 2 on
//   first use through GetOrCreate. The registry's cleanup pass destroys it.
// Holders are constant-initialised, so a mode-2 getter works even before the holder's own
// registration ran.
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

enum StaticContainerCreationMode : int32_t
{
    kStaticContainerCreateAtRegistration = 0,
    kStaticContainerCreateDuringInit = 1,
    kStaticContainerCreateOnFirstUse = 2,
};

class StaticContainerHolderBase
{
public:
    static constexpr int kNameLength = 32;

    constexpr StaticContainerHolderBase(MemLabelIdentifier label, int alignment)
        : m_Label(label), m_Alignment(alignment)
    {
    }

    MemLabelIdentifier GetLabel() const { return m_Label; }
    int GetAlignment() const { return m_Alignment; }
    const char* GetName() const { return m_Name; }
    const char* GetAreaName() const { return m_AreaName; }
    StaticContainerCreationMode GetMode() const { return m_Mode; }

protected:
    /// Copies the names (cut to 31 characters) and stores the mode.
    void SetNames(const char* name, const char* areaName, StaticContainerCreationMode mode);

    void* m_Object = nullptr;
    MemLabelIdentifier m_Label;
    int m_Alignment;
    char m_Name[kNameLength] = {};
    char m_AreaName[kNameLength] = {};
    StaticContainerCreationMode m_Mode = kStaticContainerCreateOnFirstUse;
};

template <typename T>
class StaticContainerHolder : public StaticContainerHolderBase
{
public:
    constexpr StaticContainerHolder(MemLabelIdentifier label, int alignment = 16)
        : StaticContainerHolderBase(label, alignment)
    {
    }

    /// Registers the holder's init (mode 1 only) and destroy functions with the registry.
    void Register(const char* name, const char* areaName, StaticContainerCreationMode mode, int order,
                  InitCleanupRegistry& registry = GetInitCleanupRegistry())
    {
        SetNames(name, areaName, mode);
        if (mode == kStaticContainerCreateAtRegistration)
            Create();
        registry.Register(mode == kStaticContainerCreateDuringInit ? &InitFunction : nullptr, &CleanupFunction,
                          order, this);
    }

    /// Allocates and value-initialises the object unless it exists.
    T* Create()
    {
        if (m_Object)
            return Get();
        const size_t align = m_Alignment > int(alignof(T)) ? size_t(m_Alignment) : alignof(T);
        void* memory = NewWithLabel(sizeof(T), m_Label, align, "", __LINE__);
        try
        {
            m_Object = new (memory) T();
        }
        catch (...)
        {
            FreeWithLabelNoThrow(memory, m_Label);
            throw;
        }
        return Get();
    }

    T* GetOrCreate() { return m_Object ? Get() : Create(); }

    /// Null before creation and after destruction.
    T* Get() const { return static_cast<T*>(m_Object); }

    void Destroy()
    {
        T* object = Get();
        if (!object)
            return;
        // Cleared first: whatever the destructor reaches sees the object gone.
        m_Object = nullptr;
        if constexpr (!std::is_trivially_destructible_v<T>)
            object->~T();
        FreeWithLabel(object, m_Label);
    }

private:
    static void InitFunction(void* holder) { static_cast<StaticContainerHolder*>(holder)->Create(); }
    static void CleanupFunction(void* holder) { static_cast<StaticContainerHolder*>(holder)->Destroy(); }
};
