#pragma once
// The managed classes and methods the field serializer compares against, found once by
// name in the engine API assembly, and what the GUI module lends it for its style class.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class StreamedBinaryWriter;
class StreamedBinaryReader;
class PPtrRemapper;
struct SerializedGUIStyle;

struct ScriptingSerializationClasses
{
    // The fixed engine value types.
    ScriptingClassPtr vector2 = nullptr;
    ScriptingClassPtr vector3 = nullptr;
    ScriptingClassPtr vector4 = nullptr;
    ScriptingClassPtr rect = nullptr;
    ScriptingClassPtr quaternion = nullptr;
    ScriptingClassPtr matrix4x4 = nullptr;
    ScriptingClassPtr bounds = nullptr;
    ScriptingClassPtr color = nullptr;
    ScriptingClassPtr color32 = nullptr;
    ScriptingClassPtr layerMask = nullptr;
    // Engine classes whose managed object points at a native value.
    ScriptingClassPtr animationCurve = nullptr;
    ScriptingClassPtr gradient = nullptr;
    ScriptingClassPtr rectOffset = nullptr;
    ScriptingClassPtr guiStyle = nullptr; ///< null while no GUI module is registered
    // Class hierarchy and attributes.
    ScriptingClassPtr engineObject = nullptr;
    ScriptingClassPtr monoBehaviour = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    ScriptingClassPtr serializationCallbackReceiver = nullptr;
    ScriptingMethodPtr onBeforeSerialize;
    ScriptingMethodPtr onAfterDeserialize;
};

/// The table; built on first use and again whenever the script assembly list has changed.
const ScriptingSerializationClasses& GetScriptingSerializationClasses();
/// Builds the table again now (classes declared or assemblies loaded since the last build).
void ReloadScriptingSerializationClasses();
/// Fills the table by name (engine API assembly first, the core library for the rest).
void LoadScriptingSerializationClasses(ScriptingSerializationClasses& classes);

/// What the GUI module lends the serializer: its style class and how a native style is
/// written (null style: the default style), read (null style: read and dropped) and how its
/// nine references are remapped. Unset, fields of the style class are not transferred.
struct ScriptingGUIStyleSupport
{
    ScriptingClassPtr (*styleClass)() = nullptr;
    void (*writeStyle)(const void* nativeStyle, StreamedBinaryWriter& writer) = nullptr;
    void (*readStyle)(void* nativeStyle, StreamedBinaryReader& reader) = nullptr;
    void (*remapStyle)(void* nativeStyle, PPtrRemapper& remapper) = nullptr;
    /// Takes a style read member by member (safe and byte-swapped reads) into the native one.
    void (*assignStyle)(void* nativeStyle, const SerializedGUIStyle& style) = nullptr;
};
void SetScriptingGUIStyleSupport(const ScriptingGUIStyleSupport& support);
const ScriptingGUIStyleSupport& GetScriptingGUIStyleSupport();
