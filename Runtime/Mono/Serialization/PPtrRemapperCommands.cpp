// The PPtrRemapper's commands.
//
// Index: reference and style remapping; field commands; element commands; nested classes,
// arrays and callbacks; the kind's table.
#include "Runtime/Mono/Serialization/PPtrRemapperCommands.h"

#include <vector>

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/InstanceIDToScriptingObject.h"
#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
typedef PPtrRemapper Remapper;

const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

/// The field's meta flags around one visit.
class MetaFlagScope
{
public:
    // Flags of 0 push nothing; m_Pushed remembers this so that the destructor pops only what this
    // scope pushed and the remapper's flag stack stays balanced.
    MetaFlagScope(Remapper& remapper, uint32_t flags) : m_Remapper(remapper), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Remapper.PushMetaFlag(flags);
    }
    ~MetaFlagScope()
    {
        if (m_Pushed)
            m_Remapper.PopMetaFlag();
    }

private:
    Remapper& m_Remapper;
    bool m_Pushed;
};

/// The object of an instance ID, kept only when it is of the declared class.
ScriptingObjectPtr Resolve(Remapper& remapper, int instanceID, ScriptingClassPtr klass)
{
    // InstanceIDToScriptingObject ignores the class, so the test around it is what keeps an object
    // of the wrong type out of a typed field: such an ID gives null.
    return ScriptingObjectIfInstanceOf(InstanceIDToScriptingObject(instanceID, klass, remapper.GetFlags()), klass);
}

/// The style held at address (a new constructed one stored there when null) with its
/// references remapped.
void RemapStyleAt(Remapper& remapper, ScriptingObjectPtr* address, ScriptingClassPtr klass)
{
    if (!*address)
        *address = NewConstructedScriptingObject(klass);
    // A style without a native value, or a build without an installed remapStyle function, is left
    // with its references as they are.
    if (void* native = GetNativeValueOfScriptingObject(*address))
        if (auto remap = GetScriptingGUIStyleSupport().remapStyle)
            remap(native, remapper);
}

// ---- Field commands ---------------------------------------------------------------------

void RemapReferenceField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Remapper& remapper = context.Transfer<Remapper>();
    auto* field = static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset));
    // A wrapper whose object is gone still names it by its instance ID.
    int instanceID = GetInstanceIDFromScriptingObject(*field);
    {
        MetaFlagScope flags(remapper, d.metaFlags);
        // The remapper may replace the ID in place. A field whose wrapper has ID 120, mapped to
        // 340, is then resolved from 340; a null field goes in as 0.
        remapper.TransferInstanceID(instanceID);
    }
    *field = Resolve(remapper, instanceID, d.typeClass);
}

void RemapStyleField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Remapper& remapper = context.Transfer<Remapper>();
    auto* field = static_cast<ScriptingObjectPtr*>(context.instance.FieldAddress(d.offset));
    {
        MetaFlagScope flags(remapper, d.metaFlags);
        RemapStyleAt(remapper, field, d.typeClass);
    }
    // Called once the scope has popped the flags, and on the style RemapStyleAt may just have
    // created.
    CallInternalOnAfterDeserialize(*field);
}

// ---- Element commands -------------------------------------------------------------------

void RemapReferenceElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Remapper& remapper = context.Transfer<Remapper>();
    const ScriptingArraySlot& slot = *context.arraySlot;
    // A null or empty array returns before any flag is pushed, so the remapper sees no list at
    // all.
    if (!slot.array || slot.count <= 0)
        return;
    // The IDs are gathered first because the remapper takes the list in one call. Elements with
    // IDs 10, none and 12 go in as 10, 0, 12, and each position is resolved again from what comes
    // back.
    std::vector<int> ids(size_t(slot.count));
    for (int32_t i = 0; i < slot.count; ++i)
        ids[size_t(i)] = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(slot.array, i));
    {
        // One list, one push and pop.
        MetaFlagScope flags(remapper, d.metaFlags);
        remapper.TransferInstanceIDArray(ids.data(), ids.size());
    }
    // For arrays d.klass is the element class, the same one ArrayField makes an empty array of; a
    // single field is tested against d.typeClass instead.
    for (int32_t i = 0; i < slot.count; ++i)
        SetScriptingArrayElement(slot.array, i, Resolve(remapper, ids[size_t(i)], d.klass));
}

void RemapStyleElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Remapper& remapper = context.Transfer<Remapper>();
    const ScriptingArraySlot& slot = *context.arraySlot;
    // A null array counts as 0 elements, so neither loop touches it.
    const int32_t count = slot.array ? slot.count : 0;
    {
        MetaFlagScope flags(remapper, d.metaFlags);
        // Works on the element's address, not its value, because RemapStyleAt stores a new style
        // there when the element is null.
        for (int32_t i = 0; i < count; ++i)
            RemapStyleAt(remapper, static_cast<ScriptingObjectPtr*>(GetScriptingArrayObjectElementPtr(slot.array, i)),
                         d.klass);
    }
    // A second pass, so that no callback runs until every element has been remapped and the flags
    // are popped.
    for (int32_t i = 0; i < count; ++i)
        CallInternalOnAfterDeserialize(GetScriptingArrayObjectElement(slot.array, i));
}

// Serves single fields, while ElementCallbackOf serves array elements; a new value kind that holds
// references needs a case in both.
SerializationCommandCallback FieldCallbackOf(ScriptingValueKind kind)
{
    switch (kind)
    {
    case kScriptingValueReference:
        return &RemapReferenceField;
    case kScriptingValueGUIStyle:
        return &RemapStyleField;
    default:
        return nullptr;
    }
}

SerializationCommandCallback ElementCallbackOf(ScriptingValueKind kind)
{
    switch (kind)
    {
    case kScriptingValueReference:
        return &RemapReferenceElements;
    case kScriptingValueGUIStyle:
        return &RemapStyleElements;
    default:
        return nullptr;
    }
}
} // namespace

// ---- The kind ---------------------------------------------------------------------------

template <> struct ScriptingTransferKind<PPtrRemapper>
{
    static constexpr SerializationKindKey kKey = kSerializationKindPPtrRemapper;

    // Value kinds without references get no command (the core filters them as well).
    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind) { return FieldCallbackOf(kind); }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind) { return ElementCallbackOf(kind); }

    // The scope stays open for the whole nested transfer, so the outer field's flags lie beneath
    // those its nested fields push.
    static void NestedClassField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        MetaFlagScope flags(context.Transfer<Remapper>(), d.metaFlags);
        TransferNestedClassCommands(d, context);
    }

    // Loads the array into a local slot, lets the element callback work on that slot, then stores
    // the slot back into the field if the remapper is writing back.
    static void ArrayField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        ScriptingArraySlot slot = LoadScriptingArraySlot(d, context.instance);
        // A negative count is turned into a new array of length 0, so the element callback never
        // receives a negative count.
        if (slot.count < 0)
            slot = {NewScriptingArray(d.klass, d.elementSize, 0), 0};
        // A copy, so the pointer to the local slot does not outlive this call in the caller's
        // context. The cursor is reached through a pointer, so commands taken through the copy
        // also advance the caller's position.
        SerializationExecutionContext elements = context;
        elements.arraySlot = &slot;
        d.elementCallback(data, elements);
        // Without writing back the field keeps the array it had, and an empty one made above is
        // dropped.
        if (context.Transfer<Remapper>().IsWritingBack())
            StoreScriptingArraySlot(d, context.instance, slot);
    }

    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        // Taken once, whatever the element count, and before the elements are visited. With
        // commandCount 3 the cursor moves on by 3 for an array of five elements and for an empty
        // one alike; otherwise the next field would start at this element class's commands.
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        MetaFlagScope flags(context.Transfer<Remapper>(), d.metaFlags);
        TransferArrayOfClassElements(d, commands, *context.arraySlot, context.transfer);
    }

    static void SerializationCallback(const void* data, SerializationExecutionContext& context)
    {
        // OnBeforeSerialize on every remap; OnAfterDeserialize only when references change.
        const auto& d = *static_cast<const SerializationCallbackCommandData*>(data);
        if (d.beforeSerialize || (d.afterDeserialize && context.Transfer<Remapper>().IsWritingBack()))
            InvokeSerializationMethod(d.method, context.instance);
    }
};

void BuildPPtrRemapperCommands(const SerializationBuildContext& context, SerializationCommandList& list)
{
    BuildScriptingCommands<PPtrRemapper>(context, list, false);
}

// Must follow the ScriptingTransferKind specialization above: C++ requires a specialization to be
// declared before the first use that would instantiate the general template.
template void TransferScriptingObject<PPtrRemapper>(PPtrRemapper&, ScriptingObjectPtr, ScriptingClassPtr,
                                                    SerializationCommandCacheSlot*);
