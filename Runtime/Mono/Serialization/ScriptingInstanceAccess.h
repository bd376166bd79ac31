#pragma once
// Reaching the instances a command transfers: nested class and struct fields, and the
// elements of arrays of serializable classes. Null class values are replaced by new
// constructed objects so that every kind finds an instance to fill or to read.
#include <cstdint>

#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// A new object of klass with its parameterless constructor run (a thrown exception is
/// logged); null when the class cannot have instances.
ScriptingObjectPtr NewConstructedScriptingObject(ScriptingClassPtr klass);

/// The object a class field holds ({1, null, null} without an instance); a null field gets
/// a new constructed object of declaredClass, stored into the field when store is set.
ScriptingInstanceRef GetFieldInstanceRef(ScriptingClassPtr declaredClass, int32_t offset,
                                         const ScriptingInstanceRef& instance, bool store);

/// The instance a nested-class command runs its commands on: a struct in place, a class
/// field's object (created and stored when null), or without an outer instance a struct
/// {1, null} and an unconstructed, unstored class object.
ScriptingInstanceRef GetNestedInstanceRef(const SerializationFieldCommandData& data,
                                          const SerializationExecutionContext& context);

/// The elements of an array of serializable classes: struct elements in place, class
/// elements as their objects; a null class element is replaced, in the array, by a new
/// constructed object.
class ScriptingArrayIterator
{
public:
    ScriptingArrayIterator(const ScriptingArraySlot& slot, ScriptingClassPtr elementClass,
                           bool elementIsValueType, int32_t elementSize)
        : m_Slot(slot), m_ElementClass(elementClass), m_ValueType(elementIsValueType),
          m_ElementSize(elementSize)
    {
    }
    int32_t Count() const { return m_Slot.array ? m_Slot.count : 0; }
    ScriptingInstanceRef Element(int32_t index) const;

private:
    ScriptingArraySlot m_Slot;
    ScriptingClassPtr m_ElementClass;
    bool m_ValueType;
    int32_t m_ElementSize;
};

/// The native value behind a managed AnimationCurve, Gradient, RectOffset or GUIStyle (its
/// first instance field); null for a null object.
inline void* GetNativeValueOfScriptingObject(ScriptingObjectPtr obj)
{
    return obj ? *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(obj) + 16) : nullptr;
}

/// An array or List`1 field's array: {the array, its length} for a T[], {the backing array,
/// the list's count} for a list, {null, -1} for a null field or a list without array.
ScriptingArraySlot LoadScriptingArraySlot(const SerializationFieldCommandData& data,
                                          const ScriptingInstanceRef& instance);
/// Stores the slot's array into the field; a list field gets the array and count stored in
/// its list object, and a null list field a new list holding them.
void StoreScriptingArraySlot(const SerializationFieldCommandData& data, const ScriptingInstanceRef& instance,
                             const ScriptingArraySlot& slot);

/// The nested-class command of every kind: takes its N commands off the running cursor and
/// runs them on the nested instance; without an outer instance (only layouts are declared
/// then) it runs them without instance data.
void TransferNestedClassCommands(const SerializationFieldCommandData& data, SerializationExecutionContext& context);
/// Runs the element commands once per element of the slot's array, rewinding before each.
void TransferArrayOfClassElements(const SerializationFieldCommandData& data, SerializationCommandCursor& commands,
                                  const ScriptingArraySlot& slot, void* transfer);

/// Calls an instance method without arguments; a managed exception is logged and dropped.
void InvokeSerializationMethod(ScriptingMethodPtr method, const ScriptingInstanceRef& target);

/// After a read has filled a managed GUIStyle: its "InternalOnAfterDeserialize" (any
/// argument count, base classes included), looked up on every call; nothing without a GUI
/// module or without the method.
void CallInternalOnAfterDeserialize(ScriptingObjectPtr style);
