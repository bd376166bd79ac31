/*
 * Finds or creates the managed objects that serialization commands work on, and runs command
 * ranges over them. ExecuteSerializationCommandRange is the central loop: a nested-class command
 * comes back to it through TransferNestedClassCommands, and arrays of classes through
 * TransferArrayOfClassElements, once per element. The running cursor is shared state, so a command
 * that owns following commands must take them off before the loop goes on. The slot functions
 * translate between a field, which may be an array or a list, and one array with a count.
 */
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"

ScriptingObjectPtr NewConstructedScriptingObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr obj = klass ? NewScriptingObject(klass) : nullptr;
    CallScriptingDefaultConstructor(obj);
    return obj;
}

ScriptingInstanceRef GetFieldInstanceRef(ScriptingClassPtr declaredClass, int32_t offset,
                                         const ScriptingInstanceRef& instance, bool store)
{
    if (!instance.data)
        return {1, nullptr, nullptr};
    // A class field holds a reference, so this is the address of the reference and not of the
    // object.
    auto* address = static_cast<ScriptingObjectPtr*>(instance.FieldAddress(offset));
    ScriptingObjectPtr obj = *address;
    if (!obj)
    {
        obj = NewConstructedScriptingObject(declaredClass);
        // With store unset, the new object is only handed back and the field stays null.
        if (store)
            *address = obj;
    }
    return {1, obj, declaredClass};
}

ScriptingInstanceRef GetNestedInstanceRef(const SerializationFieldCommandData& data,
                                          const SerializationExecutionContext& context)
{
    const bool isStruct = data.typeKind == kQuarnTypeValueType;
    if (!context.instance.data)
        return {1, isStruct ? nullptr : NewScriptingObject(data.typeClass), data.typeClass};
    // The struct's bytes lie inside the outer instance, so writes through this reference change
    // the outer object directly.
    if (isStruct)
        return {0, context.instance.FieldAddress(data.offset), data.typeClass};
    return GetFieldInstanceRef(data.typeClass, data.offset, context.instance, true);
}

ScriptingInstanceRef ScriptingArrayIterator::Element(int32_t index) const
{
    // The index is not checked here; callers keep it from 0 to Count() - 1.
    void* address = GetScriptingArrayElementPtr(m_Slot.array, index, m_ElementSize);
    if (m_ValueType)
        return {0, address, m_ElementClass};
    ScriptingObjectPtr obj = *static_cast<ScriptingObjectPtr*>(address);
    if (!obj)
    {
        obj = NewConstructedScriptingObject(m_ElementClass);
        // Storing the object makes values read into it part of the array, and a later visit finds
        // the same object.
        SetScriptingArrayElement(m_Slot.array, index, obj);
    }
    return {1, obj, m_ElementClass};
}

ScriptingArraySlot LoadScriptingArraySlot(const SerializationFieldCommandData& d,
                                          const ScriptingInstanceRef& instance)
{
    ScriptingArraySlot slot;
    if (!instance.data)
        return slot;
    ScriptingObjectPtr value = *static_cast<ScriptingObjectPtr*>(instance.FieldAddress(d.offset));
    if (!value)
        return slot;
    if (!d.isList)
    {
        slot.array = reinterpret_cast<ScriptingArrayPtr>(value);
        slot.count = GetScriptingArrayLength(slot.array);
        return slot;
    }
    const char* list = reinterpret_cast<const char*>(value);
    slot.array = *reinterpret_cast<ScriptingArrayPtr const*>(list + d.listItemsOffset);
    // The slot keeps its default count here, so a list without a backing array looks the same as a
    // null field.
    if (!slot.array)
        return slot;
    // The count follows the backing-array reference; it can never exceed the array.
    const int32_t size = *reinterpret_cast<const int32_t*>(list + d.listItemsOffset + sizeof(void*));
    const int32_t length = GetScriptingArrayLength(slot.array);
    // With a backing array of 8, a size of 3 gives 3, a size of 9 gives 8 and a size of -1 gives
    // 0.
    slot.count = size < 0 ? 0 : (size > length ? length : size);
    return slot;
}

void StoreScriptingArraySlot(const SerializationFieldCommandData& d, const ScriptingInstanceRef& instance,
                             const ScriptingArraySlot& slot)
{
    if (!instance.data)
        return;
    auto* field = static_cast<ScriptingObjectPtr*>(instance.FieldAddress(d.offset));
    if (!d.isList)
    {
        *field = reinterpret_cast<ScriptingObjectPtr>(slot.array);
        return;
    }
    // An existing list object is kept and only its contents are replaced, so other references to
    // it see the new elements.
    ScriptingObjectPtr list = *field;
    if (!list)
        list = NewConstructedScriptingObject(d.typeClass);
    if (!list)
        return;
    char* raw = reinterpret_cast<char*>(list);
    *reinterpret_cast<ScriptingArrayPtr*>(raw + d.listItemsOffset) = slot.array;
    *reinterpret_cast<int32_t*>(raw + d.listItemsOffset + sizeof(void*)) = slot.count < 0 ? 0 : slot.count;
    *field = list;
}

void TransferNestedClassCommands(const SerializationFieldCommandData& d, SerializationExecutionContext& context)
{
    // Taken before any instance check, because the outer cursor must move past these commands even
    // when they are not run. With a commandCount of 3, the outer loop goes on at the fourth
    // command after this one; otherwise it would run the nested three on the outer instance.
    SerializationCommandCursor nested = context.cursor->Take(d.commandCount);
    // Without an outer instance (the layout of an array's element) the nested fields are
    // still declared, from their types: a struct left out would shrink every element.
    if (!context.instance.data)
    {
        ExecuteSerializationCommandRange(nested, context.transfer, ScriptingInstanceRef{1, nullptr, d.typeClass});
        return;
    }
    const ScriptingInstanceRef instance = GetNestedInstanceRef(d, context);
    if (instance.data)
        ExecuteSerializationCommandRange(nested, context.transfer, instance);
}

void TransferArrayOfClassElements(const SerializationFieldCommandData& d, SerializationCommandCursor& commands,
                                  const ScriptingArraySlot& slot, void* transfer)
{
    ScriptingArrayIterator elements(slot, d.klass, d.elementIsValueType, d.elementSize);
    const int32_t count = elements.Count();
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptingInstanceRef element = elements.Element(i);
        // Running the range leaves the cursor at its end, so without the rewind the second element
        // would run no commands.
        commands.Rewind();
        if (element.data)
            ExecuteSerializationCommandRange(commands, transfer, element);
    }
}

void InvokeSerializationMethod(ScriptingMethodPtr method, const ScriptingInstanceRef& target)
{
    if (!method || !target.data)
        return;
    // The exception is caught here and only logged, so one failing script callback does not stop
    // the remaining commands.
    ScriptingExceptionPtr exception = nullptr;
    InvokeScriptingMethod(method, target.MethodTarget(), nullptr, &exception);
    if (exception)
        LogScriptingException(exception, 0, "");
}

void CallInternalOnAfterDeserialize(ScriptingObjectPtr style)
{
    const ScriptingGUIStyleSupport& gui = GetScriptingGUIStyleSupport();
    ScriptingClassPtr styleClass = gui.styleClass ? gui.styleClass() : nullptr;
    if (!style || !styleClass)
        return;
    // A failed lookup needs no check here, since InvokeSerializationMethod returns on a null
    // method.
    ScriptingMethodPtr method = FindScriptingMethodByName(styleClass, "InternalOnAfterDeserialize", -1);
    InvokeSerializationMethod(method, {1, style, styleClass});
}

void ExecuteSerializationCommandRange(SerializationCommandCursor& cursor, void* transfer,
                                      const ScriptingInstanceRef& instance)
{
    SerializationExecutionContext context;
    context.instance = instance;
    context.cursor = &cursor;
    context.transfer = transfer;
    while (cursor.current != cursor.end)
    {
        const SerializationCommand& command = *cursor.current;
        // The cursor steps forward before the callback runs, so a nested-class command finds it at
        // its own first nested command. Stepping afterwards would make that command take itself.
        ++cursor.current;
        --cursor.left;
        command.callback(command.data, context);
    }
}
