#pragma once
// The user data handed to the kit with a sound or a channel: a tag (CRC-32 of the owner
// type's name string), the owner and that name. Kit callbacks check the tag before they
// trust the owner.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"

struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* typeName = nullptr;

    template <class T>
    static const char* GetUserDataString();
    template <class T>
    static uint32_t GetTag()
    {
        static const uint32_t s_Tag = [] {
            const char* name = GetUserDataString<T>();
            return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name)));
        }();
        return s_Tag;
    }
    template <class T>
    void Set(T* who)
    {
        tag = GetTag<T>();
        owner = who;
        typeName = GetUserDataString<T>();
    }
    /// The owner when the record carries T's tag, else null.
    template <class T>
    static T* OwnerOf(const void* userData)
    {
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
        return record && record->tag == GetTag<T>() ? static_cast<T*>(record->owner) : nullptr;
    }
};
