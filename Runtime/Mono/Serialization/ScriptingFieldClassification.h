#pragma once
// Which fields of a script class take part in serialization, and the kind of value each
// holds. Every transfer kind asks the same questions in the same order, so the lists of
// all kinds for one class have the same shape.
#include <cstdint>

#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

/// The value kinds of a non-array field or of an array element; each transfer kind maps
/// them to its callbacks.
enum ScriptingValueKind : uint8_t
{
    kScriptingValueNone = 0,
    kScriptingValueBool,
    kScriptingValueChar,
    kScriptingValueSByte,
    kScriptingValueByte,
    kScriptingValueInt16,
    kScriptingValueUInt16,
    kScriptingValueInt32,
    kScriptingValueUInt32,
    kScriptingValueInt64,
    kScriptingValueUInt64,
    kScriptingValueFloat,
    kScriptingValueDouble,
    kScriptingValueString,
    kScriptingValueVector3,
    kScriptingValueVector2,
    kScriptingValueVector4,
    kScriptingValueRect,
    kScriptingValueQuaternion,
    kScriptingValueMatrix4x4,
    kScriptingValueBounds,
    kScriptingValueColor,
    kScriptingValueColor32,
    kScriptingValueLayerMask,
    kScriptingValueEnumInt32,
    kScriptingValueEnumByte,
    kScriptingValueAnimationCurve,
    kScriptingValueGradient,
    kScriptingValueRectOffset,
    kScriptingValueGUIStyle,
    kScriptingValueReference, ///< an engine object
    kScriptingValueKindCount
};

/// The kind rules for a value of class klass whose type kind is typeKind: primitives and
/// strings by type kind, then the fixed engine value types, enums, the native-backed
/// engine classes, the GUI style and engine-object references. An enum of an underlying
/// type other than int or byte gives None and sets unsupportedEnum.
ScriptingValueKind ClassifyScriptingValue(ScriptingClassPtr klass, uint32_t typeKind,
                                          const ScriptingSerializationClasses& classes,
                                          bool& unsupportedEnum);
inline bool ScriptingValueHoldsReference(ScriptingValueKind kind)
{
    return kind == kScriptingValueGUIStyle || kind == kScriptingValueReference;
}
/// 0x100 for bool, 0x2000000 for char, 0 otherwise.
uint32_t ScriptingValueExtraMetaFlags(ScriptingValueKind kind);

/// Logs "Unsupported enum type '%s' used for field '%s' in class '%s'" for the field.
void LogUnsupportedEnumField(ScriptingFieldPtr field);

bool IsScriptingClassArrayOrList(ScriptingClassPtr klass);
/// The element class of a T[] class, or of a List`1's backing array; null otherwise.
ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr klass);
/// [Serializable], instantiable, outside the core library, in a loaded script assembly.
bool IsSerializableScriptClass(ScriptingClassPtr klass);

/// Does the field take part: static, readonly and [NonSerialized] fields, delegates, a
/// class's field of its own type, deep class and array fields, names with a full stop and
/// private fields without SerializeField (or SerializePrivateVariables on the class) do not.
/// Sets the info's meta flags to 0x800 whatever the verdict.
bool WillSerializeScriptingField(SerializationCommandList& list, ScriptingClassPtr klass, uint32_t depth,
                                 SerializationFieldInfo& info, const ScriptingSerializationClasses& classes);

/// Fills the info of one field of klass and returns WillSerializeScriptingField's verdict.
bool InitSerializationFieldInfo(SerializationFieldInfo& info, ScriptingFieldPtr field,
                                ScriptingClassPtr klass, const SerializationBuildContext& context,
                                SerializationCommandList& list);

/// The common head of a field's command data.
SerializationFieldCommandData MakeFieldCommandData(const SerializationFieldInfo& info);
