#pragma once
// The compiler and runner of command lists, written once for every transfer kind. A kind
// plugs in through ScriptingTransferKind<T>, which names its key and its callbacks:
//
//   static constexpr SerializationKindKey kKey;
//   static SerializationCommandCallback FieldCallback(ScriptingValueKind);   // null: none
//   static SerializationCommandCallback ElementCallback(ScriptingValueKind); // null: none
//   static void NestedClassField(const void* data, SerializationExecutionContext&);
//   static void ArrayField(const void* data, SerializationExecutionContext&);
//   static void ArrayOfClassElements(const void* data, SerializationExecutionContext&);
//   static void SerializationCallback(const void* data, SerializationExecutionContext&);
//
// Include this only in the source file of a kind; others include TransferScriptingObject.h.
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Serialization/ScriptingFieldClassification.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"

template <class T> struct ScriptingTransferKind;

template <class T>
void BuildScriptingCommands(const SerializationBuildContext& context, SerializationCommandList& list,
                            bool isBase);

/// Appends one callback command, or nothing when klass does not implement the interface
/// or has no override of the method.
template <class T>
void QueueSerializationCallback(ScriptingMethodPtr method, ScriptingClassPtr interfaceClass,
                                ScriptingClassPtr klass, SerializationCommandList& list,
                                uint8_t afterDeserialize, uint8_t beforeSerialize)
{
    if (!method || !interfaceClass || !klass || !IsScriptingClassSubclassOf(klass, interfaceClass))
        return;
    // An unconstructed object resolves the most derived override; it is not kept.
    ScriptingObjectPtr probe = NewScriptingObject(klass);
    if (!probe)
        return;
    ScriptingMethodPtr resolved = GetScriptingVirtualMethod(probe, method);
    if (!resolved)
        return;
    SerializationCallbackCommandData data{resolved, beforeSerialize, afterDeserialize};
    list.Append(SerializationCommand::Make(&ScriptingTransferKind<T>::SerializationCallback, data));
}

namespace serialization_detail
{
/// Compiles klass at depth into a fresh list whose depth mark starts as given.
template <class T>
void CompileInto(SerializationCommandList& out, ScriptingClassPtr klass, const SerializationFieldInfo& info,
                 uint32_t depth, bool depthReported)
{
    SerializationBuildContext context;
    context.klass = klass;
    context.classes = info.classes;
    context.depth = depth;
    context.kindKey = info.kindKey;
    out.depthReported = depthReported;
    BuildScriptingCommands<T>(context, out, false);
}
} // namespace serialization_detail

template <class T>
void BuildArrayOfClassCommand(const SerializationFieldInfo& elementInfo, SerializationFieldCommandData& data,
                              SerializationCommandList& list)
{
    if (!IsSerializableScriptClass(elementInfo.elementClass))
        return;
    // The element list keeps a depth mark of its own.
    SerializationCommandList elements;
    serialization_detail::CompileInto<T>(elements, elementInfo.elementClass, elementInfo, elementInfo.depth,
                                         false);
    if (IsReferencesOnlyKind(elementInfo.kindKey) && elements.size() == 0)
        return;
    data.elementCallback = &ScriptingTransferKind<T>::ArrayOfClassElements;
    data.commandCount = uint32_t(elements.size());
    data.elementClassName = GetScriptingClassName(elementInfo.elementClass);
    list.Append(SerializationCommand::Make(&ScriptingTransferKind<T>::ArrayField, data));
    list.AppendRange(elements);
}

template <class T>
void BuildArrayFieldCommand(const SerializationFieldInfo& info, SerializationCommandList& list)
{
    SerializationFieldInfo element = info;
    element.elementClass = GetArrayOrListElementClass(info.klass);
    if (!element.elementClass)
        return;
    element.elementKind = uint32_t(GetScriptingTypeKind(GetScriptingClassType(element.elementClass)));
    element.depth = info.depth + 1;

    SerializationFieldCommandData data = MakeFieldCommandData(element);
    data.klass = element.elementClass;
    data.kind = element.elementKind;
    data.elementSize = GetScriptingArrayElementSizeOfClass(element.elementClass);
    data.elementIsValueType = IsScriptingClassValueType(element.elementClass);
    if (IsScriptingClassGenericList(info.klass))
    {
        data.isList = 1;
        data.listItemsOffset = GetScriptingFieldOffset(GetGenericListItemsField(info.klass));
    }

    bool unsupportedEnum = false;
    const ScriptingValueKind kind =
        ClassifyScriptingValue(element.elementClass, element.elementKind, *info.classes, unsupportedEnum);
    if (unsupportedEnum)
    {
        LogUnsupportedEnumField(info.field);
        return;
    }
    if (SerializationCommandCallback callback = ScriptingTransferKind<T>::ElementCallback(kind))
    {
        data.metaFlags |= ScriptingValueExtraMetaFlags(kind);
        if (IsReferencesOnlyKind(info.kindKey) && !ScriptingValueHoldsReference(kind))
            return;
        data.elementCallback = callback;
        list.Append(SerializationCommand::Make(&ScriptingTransferKind<T>::ArrayField, data));
        return;
    }
    if (element.elementKind == kQuarnTypeValueType || element.elementKind == kQuarnTypeClass)
        BuildArrayOfClassCommand<T>(element, data, list);
}

template <class T> void BuildFieldCommand(SerializationFieldInfo& info, SerializationCommandList& list)
{
    if (IsScriptingClassArrayOrList(info.klass))
    {
        BuildArrayFieldCommand<T>(info, list);
        return;
    }
    SerializationFieldCommandData data = MakeFieldCommandData(info);
    bool unsupportedEnum = false;
    const ScriptingValueKind kind =
        ClassifyScriptingValue(info.klass, info.typeKind, *info.classes, unsupportedEnum);
    if (unsupportedEnum)
    {
        LogUnsupportedEnumField(info.field);
        return;
    }
    if (SerializationCommandCallback callback = ScriptingTransferKind<T>::FieldCallback(kind))
    {
        info.metaFlags |= ScriptingValueExtraMetaFlags(kind);
        data.metaFlags = info.metaFlags;
        if (IsReferencesOnlyKind(info.kindKey) && !ScriptingValueHoldsReference(kind))
            return;
        list.Append(SerializationCommand::Make(callback, data));
        return;
    }
    if ((info.typeKind != kQuarnTypeValueType && info.typeKind != kQuarnTypeClass) ||
        !IsSerializableScriptClass(info.klass))
        return;
    // The nested class's commands follow its command in the same flat list.
    SerializationCommandList nested;
    serialization_detail::CompileInto<T>(nested, info.klass, info, info.depth + 1, list.depthReported);
    list.depthReported = nested.depthReported;
    if (IsReferencesOnlyKind(info.kindKey) && nested.size() == 0)
        return;
    data.commandCount = uint32_t(nested.size());
    list.Append(SerializationCommand::Make(&ScriptingTransferKind<T>::NestedClassField, data));
    list.AppendRange(nested);
}

template <class T>
void BuildScriptingCommands(const SerializationBuildContext& context, SerializationCommandList& list,
                            bool isBase)
{
    const ScriptingSerializationClasses& c = *context.classes;
    if (!isBase)
        QueueSerializationCallback<T>(c.onBeforeSerialize, c.serializationCallbackReceiver, context.klass,
                                      list, 0, 1);

    // Base-class fields first; the engine's own script bases hold none of the script's.
    ScriptingClassPtr parent = GetScriptingClassParent(context.klass);
    if (parent && parent != c.monoBehaviour && parent != c.scriptableObject && parent != c.engineObject)
    {
        SerializationBuildContext base = context;
        base.klass = parent;
        BuildScriptingCommands<T>(base, list, true);
    }

    std::vector<ScriptingFieldPtr> fields;
    GetScriptingClassFields(context.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        SerializationFieldInfo info;
        if (InitSerializationFieldInfo(info, field, context.klass, context, list))
            BuildFieldCommand<T>(info, list);
    }

    if (!isBase)
        QueueSerializationCallback<T>(c.onAfterDeserialize, c.serializationCallbackReceiver, context.klass,
                                      list, 1, 0);
}

template <class T>
void ExecuteScriptingCommands(const SerializationCommandList& list, T& transfer,
                              const ScriptingInstanceRef& instance)
{
    SerializationCommandCursor cursor =
        SerializationCommandCursor::Over(list.commands.data(), uint32_t(list.commands.size()));
    ExecuteSerializationCommandRange(cursor, &transfer, instance);
}

template <class T>
void TransferScriptingObject(T& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             SerializationCommandCacheSlot* cache)
{
    const SerializationKindKey key = ScriptingTransferKind<T>::kKey;
    bool depthReported = false;
    const ScriptingInstanceRef ref{1, instance, klass};
    if (const SerializationCommandList* list = GetSerializationCommandList(cache, klass, key, depthReported))
    {
        ExecuteScriptingCommands(*list, transfer, ref);
        return;
    }
    // No cache, or a kind that is never cached: a list for this one call.
    SerializationBuildContext context;
    context.klass = klass;
    context.classes = &GetScriptingSerializationClasses();
    context.kindKey = key;
    SerializationCommandList temporary;
    BuildScriptingCommands<T>(context, temporary, false);
    ExecuteScriptingCommands(temporary, transfer, ref);
}
