#pragma once
// The records of compiled script-field transfer: a class's serialized fields become, once
// per transfer kind, a flat list of commands, each a callback and a fixed data area; a
// transfer runs the list over the managed instance.
//
// Index: kind keys; instance refs and array slots; command data; commands and lists;
// cursors and the execution context; compile-time records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

// ---- Kind keys ------------------------------------------------------------------------
/// Low byte the transfer kind, high byte the references-only flag.
typedef uint16_t SerializationKindKey;
enum : SerializationKindKey
{
    kSerializationKindStreamedBinaryReader = 1,
    kSerializationKindSwappingStreamedBinaryReader = 2,
    kSerializationKindStreamedBinaryWriter = 3,
    kSerializationKindSafeBinaryReader = 5,
    kSerializationKindTypeTreeGenerator = 6,
    kSerializationKindReferencesOnlyFlag = 0x100,
    kSerializationKindPPtrRemapper = 0x107,
};
inline bool IsReferencesOnlyKind(SerializationKindKey key)
{
    return (key & kSerializationKindReferencesOnlyFlag) != 0;
}

/// Compile depth at which class, array and list fields stop being followed.
constexpr uint32_t kSerializationMaxDepth = 8;

/// Meta flags every script field carries, and those of bool and char fields.
enum : uint32_t
{
    kScriptFieldMetaFlag = 0x800,
    kScriptFieldBoolMetaFlag = 0x100,
    kScriptFieldCharMetaFlag = 0x2000000,
};

// ---- Instances and array slots --------------------------------------------------------
/// Where a transferred instance lives. Object form 1: a managed object, fields at data +
/// offset. Object form 0: the raw value of a struct inside its container, fields at data +
/// offset - 16 (runtime offsets count the object header).
struct ScriptingInstanceRef
{
    uint8_t objectForm = 1;
    void* data = nullptr;
    ScriptingClassPtr klass = nullptr;

    void* FieldAddress(int32_t offset) const
    {
        return static_cast<char*>(data) + offset - (objectForm ? 0 : 16);
    }
    /// The target of an instance method: value-type methods get the value through a box
    /// pointer the runtime steps over.
    ScriptingObjectPtr MethodTarget() const
    {
        return reinterpret_cast<ScriptingObjectPtr>(static_cast<char*>(data) - (objectForm ? 0 : 16));
    }
};

/// A field's array: count -1 when there is none (null array, or a list without backing array).
struct ScriptingArraySlot
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
};

// ---- Commands -------------------------------------------------------------------------
struct SerializationExecutionContext;
struct SerializationFieldCommandData;
typedef void (*SerializationCommandCallback)(const void* data, SerializationExecutionContext& context);

constexpr size_t kSerializationCommandDataSize = 112;

/// The data of a field command. The head (field .. kind) is common to every field; for an
/// array or list field `klass` and `kind` are the element's. The rest is zero where a
/// command stores nothing.
struct SerializationFieldCommandData
{
    ScriptingFieldPtr field;
    const char* fieldName;
    const char* typeClassName; ///< of the field's declared type
    ScriptingClassPtr typeClass;
    uint32_t typeKind;
    int32_t offset; ///< header included
    uint32_t metaFlags;
    ScriptingClassPtr klass;
    uint32_t kind;

    // Arrays and lists.
    const char* elementClassName; ///< arrays of serializable classes only
    SerializationCommandCallback elementCallback;
    uint32_t commandCount; ///< N: nested or element commands that follow this one
    int32_t elementSize;
    int32_t listItemsOffset; ///< List`1 fields: the backing array's offset in the list; 0 for T[]
    uint8_t isList;
    uint8_t elementIsValueType;
};
static_assert(sizeof(SerializationFieldCommandData) <= kSerializationCommandDataSize, "field data fits");

/// The data of a serialization-callback command (no field head).
struct SerializationCallbackCommandData
{
    ScriptingMethodPtr method;
    uint8_t beforeSerialize;
    uint8_t afterDeserialize;
};
static_assert(sizeof(SerializationCallbackCommandData) <= kSerializationCommandDataSize,
              "callback data fits");

struct SerializationCommand
{
    SerializationCommandCallback callback = nullptr;
    alignas(8) unsigned char data[kSerializationCommandDataSize] = {};

    template <class D>
    static SerializationCommand Make(SerializationCommandCallback callback, const D& payload)
    {
        static_assert(sizeof(D) <= kSerializationCommandDataSize);
        SerializationCommand command;
        command.callback = callback;
        std::memcpy(command.data, &payload, sizeof(D));
        return command;
    }
    template <class D> const D& As() const { return *reinterpret_cast<const D*>(data); }
};

/// A class's compiled commands, with the mark that the depth-limit message was logged.
struct SerializationCommandList
{
    dynamic_array<SerializationCommand, 8> commands{kMemDynamicArray};
    bool depthReported = false;

    size_t size() const { return commands.size(); }
    void Append(const SerializationCommand& command) { commands.push_back(command); }
    void AppendRange(const SerializationCommandList& other)
    {
        for (const SerializationCommand& c : other.commands)
            commands.push_back(c);
    }
};

// ---- Execution ------------------------------------------------------------------------
struct SerializationCommandCursor
{
    const SerializationCommand* begin = nullptr;
    const SerializationCommand* current = nullptr;
    const SerializationCommand* end = nullptr;
    uint32_t left = 0;
    uint32_t total = 0;

    static SerializationCommandCursor Over(const SerializationCommand* first, uint32_t count)
    {
        return {first, first, first + count, count, count};
    }
    void Rewind()
    {
        current = begin;
        left = total;
    }
    /// The next count commands as a cursor of their own; this cursor resumes after them.
    SerializationCommandCursor Take(uint32_t count)
    {
        if (count > left) // only a malformed list could ask for more
            count = left;
        SerializationCommandCursor sub = Over(current, count);
        current += count;
        left -= count;
        return sub;
    }
};

/// The second argument of every callback.
struct SerializationExecutionContext
{
    ScriptingInstanceRef instance;
    SerializationCommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    ScriptingArraySlot* arraySlot = nullptr; ///< element callbacks of arrays and lists

    template <class T> T& Transfer() const { return *static_cast<T*>(transfer); }
};

/// Runs the commands of the cursor on one instance.
void ExecuteSerializationCommandRange(SerializationCommandCursor& cursor, void* transfer,
                                      const ScriptingInstanceRef& instance);

// ---- Compile time ---------------------------------------------------------------------
struct ScriptingSerializationClasses;

/// One field while its command is compiled.
struct SerializationFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr klass = nullptr; ///< of the field's type
    ScriptingTypePtr type = nullptr;
    uint32_t typeKind = 0;
    uint32_t fieldFlags = 0; ///< FieldAttributes
    const char* name = nullptr;
    SerializationKindKey kindKey = 0;
    uint32_t metaFlags = 0;
    uint32_t depth = 0;
    const ScriptingSerializationClasses* classes = nullptr;
    // Arrays and lists: the element, one level deeper.
    ScriptingClassPtr elementClass = nullptr;
    uint32_t elementKind = 0;
};

struct SerializationBuildContext
{
    ScriptingClassPtr klass = nullptr; ///< whose own fields are compiled
    const ScriptingSerializationClasses* classes = nullptr;
    uint32_t depth = 0; ///< 0 for the component's class
    SerializationKindKey kindKey = 0;
};
