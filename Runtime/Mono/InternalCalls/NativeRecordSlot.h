#pragma once
// Record-owning managed objects (gradients, keyboards, ...) keep the address of their native
// record in their first field, right after the object header; zero means none.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

template <class T> T*& NativeRecordSlot(ScriptingObjectPtr self)
{
    return *reinterpret_cast<T**>(reinterpret_cast<uint8_t*>(self) + 16);
}

/// The record, or null for a null object or one whose record is gone.
template <class T> T* NativeRecordOf(ScriptingObjectPtr self)
{
    return self ? NativeRecordSlot<T>(self) : nullptr;
}
