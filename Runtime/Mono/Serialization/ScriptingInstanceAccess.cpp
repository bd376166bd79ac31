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
    auto* address = static_cast<ScriptingObjectPtr*>(instance.FieldAddress(offset));
    ScriptingObjectPtr obj = *address;
    if (!obj)
    {
        obj = NewConstructedScriptingObject(declaredClass);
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
    if (isStruct)
        return {0, context.instance.FieldAddress(data.offset), data.typeClass};
    return GetFieldInstanceRef(data.typeClass, data.offset, context.instance, true);
}

ScriptingInstanceRef ScriptingArrayIterator::Element(int32_t index) const
{
    void* address = GetScriptingArrayElementPtr(m_Slot.array, index, m_ElementSize);
    if (m_ValueType)
        return {0, address, m_ElementClass};
    ScriptingObjectPtr obj = *static_cast<ScriptingObjectPtr*>(address);
    if (!obj)
    {
        obj = NewConstructedScriptingObject(m_ElementClass);
        SetScriptingArrayElement(m_Slot.array, index, obj);
    }
    return {1, obj, m_ElementClass};
}

void InvokeSerializationMethod(ScriptingMethodPtr method, const ScriptingInstanceRef& target)
{
    if (!method || !target.data)
        return;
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
        ++cursor.current;
        --cursor.left;
        command.callback(command.data, context);
    }
}
