#pragma once
// Steps every reading kind shares: sizing an array to a stored count, finding the wrapper
// of a native-backed value, the array/list command and the callback command of a read.
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"

/// The slot's array when its length is count, else a new zeroed array of exactly count.
inline ScriptingArrayPtr ScriptingArrayForCount(const SerializationFieldCommandData& d, ScriptingArraySlot& slot,
                                                int32_t count)
{
    if (slot.count != count || !slot.array)
    {
        slot.array = NewScriptingArray(d.klass, d.elementSize, count);
        slot.count = slot.array ? count : -1;
    }
    return slot.array;
}

/// The wrapper held at address, or a new constructed one of klass stored there.
inline ScriptingObjectPtr ScriptingWrapperAt(ScriptingObjectPtr* address, ScriptingClassPtr klass)
{
    if (!*address)
        *address = NewConstructedScriptingObject(klass);
    return *address;
}

/// The array/list command of a read: the element command fills the field's slot, which is
/// stored back unless there is still no array.
inline void ReadScriptingArrayField(const void* data, SerializationExecutionContext& context)
{
    const auto& d = *static_cast<const SerializationFieldCommandData*>(data);
    ScriptingArraySlot slot = LoadScriptingArraySlot(d, context.instance);
    SerializationExecutionContext elements = context;
    elements.arraySlot = &slot;
    d.elementCallback(data, elements);
    if (slot.count != -1)
        StoreScriptingArraySlot(d, context.instance, slot);
}

/// A read runs OnAfterDeserialize only.
inline void ReadScriptingSerializationCallback(const void* data, SerializationExecutionContext& context)
{
    const auto& d = *static_cast<const SerializationCallbackCommandData*>(data);
    if (d.afterDeserialize && !d.beforeSerialize)
        InvokeSerializationMethod(d.method, context.instance);
}
