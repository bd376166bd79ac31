/*
 * Decides which fields of a script class are stored and as what kind of value. For each field the
 * command builder calls InitSerializationFieldInfo, which collects the metadata and ends in the
 * test of WillSerializeScriptingField. A field that passes is classified by
 * ClassifyScriptingValue, arrays and lists by their element class, and MakeFieldCommandData packs
 * the result for the callbacks. A class without a kind of its own must pass
 * IsSerializableScriptClass before its fields are compiled in turn. The depth mark in the command
 * list travels along and keeps a composition cycle from repeating its error.
 */
#include "Runtime/Mono/Serialization/ScriptingFieldClassification.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"

// Primitives and strings are settled by the type kind alone, so klass matters only after the first
// switch. The result None has two meanings: with unsupportedEnum set the builder logs the field
// and drops it, otherwise it goes on to try a nested serializable class.
ScriptingValueKind ClassifyScriptingValue(ScriptingClassPtr klass, uint32_t typeKind,
                                          const ScriptingSerializationClasses& c, bool& unsupportedEnum)
{
    unsupportedEnum = false;
    switch (typeKind)
    {
    case kQuarnTypeBoolean:
        return kScriptingValueBool;
    case kQuarnTypeChar:
        return kScriptingValueChar;
    case kQuarnTypeI1:
        return kScriptingValueSByte;
    case kQuarnTypeU1:
        return kScriptingValueByte;
    case kQuarnTypeI2:
        return kScriptingValueInt16;
    case kQuarnTypeU2:
        return kScriptingValueUInt16;
    case kQuarnTypeI4:
        return kScriptingValueInt32;
    case kQuarnTypeU4:
        return kScriptingValueUInt32;
    case kQuarnTypeI8:
        return kScriptingValueInt64;
    case kQuarnTypeU8:
        return kScriptingValueUInt64;
    case kQuarnTypeR4:
        return kScriptingValueFloat;
    case kQuarnTypeR8:
        return kScriptingValueDouble;
    case kQuarnTypeString:
        return kScriptingValueString;
    default:
        break;
    }
    if (!klass)
        return kScriptingValueNone;

    // Identity tests, in the order the stored forms were defined in.
    const std::pair<ScriptingClassPtr, ScriptingValueKind> valueTypes[] = {
        {c.vector3, kScriptingValueVector3},       {c.vector2, kScriptingValueVector2},
        {c.vector4, kScriptingValueVector4},       {c.rect, kScriptingValueRect},
        {c.quaternion, kScriptingValueQuaternion}, {c.matrix4x4, kScriptingValueMatrix4x4},
        {c.bounds, kScriptingValueBounds},         {c.color, kScriptingValueColor},
        {c.color32, kScriptingValueColor32},       {c.layerMask, kScriptingValueLayerMask},
    };
    for (const auto& [candidate, kind] : valueTypes)
        if (candidate && klass == candidate)
            return kind;

    if (IsScriptingClassEnum(klass))
    {
        // Only enums based on a 32-bit signed integer or an unsigned byte have a stored form. One
        // declared over short, for instance, ends in the default case and is not stored at all.
        switch (GetScriptingTypeKind(GetScriptingClassEnumBaseType(klass)))
        {
        case kQuarnTypeI4:
            return kScriptingValueEnumInt32;
        case kQuarnTypeU1:
            return kScriptingValueEnumByte;
        default:
            unsupportedEnum = true;
            return kScriptingValueNone;
        }
    }

    if (c.animationCurve && klass == c.animationCurve)
        return kScriptingValueAnimationCurve;
    if (c.gradient && klass == c.gradient)
        return kScriptingValueGradient;
    if (c.rectOffset && klass == c.rectOffset)
        return kScriptingValueRectOffset;
    if (c.guiStyle && klass == c.guiStyle)
        return kScriptingValueGUIStyle;
    // A parent test instead of identity, so script-defined subclasses count too. Value types are
    // kept out by the type kind.
    if (typeKind == kQuarnTypeClass && c.engineObject && ScriptingClassHasParent(klass, c.engineObject))
        return kScriptingValueReference;
    return kScriptingValueNone;
}

// The builder ORs the result into the field's flags, so 0 leaves them unchanged.
uint32_t ScriptingValueExtraMetaFlags(ScriptingValueKind kind)
{
    if (kind == kScriptingValueBool)
        return kScriptFieldBoolMetaFlag;
    if (kind == kScriptingValueChar)
        return kScriptFieldCharMetaFlag;
    return 0;
}

void LogUnsupportedEnumField(ScriptingFieldPtr field)
{
    ErrorString(FormatUnsupportedEnumTypeMessage(field).c_str());
}

bool IsScriptingClassArrayOrList(ScriptingClassPtr klass)
{
    if (!klass)
        return false;
    // This type kind covers one-dimensional arrays such as int[]; a rectangular int[,] has another
    // and is not treated as an array here.
    return GetScriptingTypeKind(GetScriptingClassType(klass)) == kQuarnTypeSzArray ||
           IsScriptingClassGenericList(klass);
}

ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    if (GetScriptingTypeKind(GetScriptingClassType(klass)) == kQuarnTypeSzArray)
        return GetScriptingTypeElementClass(GetScriptingClassType(klass));
    // A list's element class comes from its backing array: for a list of int the items field has
    // the type int[], whose element class is int.
    if (ScriptingFieldPtr items = GetGenericListItemsField(klass))
        return GetScriptingTypeElementClass(GetScriptingFieldType(items));
    return nullptr;
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (!klass || !(GetScriptingClassFlags(klass) & kQuarnTypeSerializable))
        return false;
    // A null field is filled with a new instance of its declared class, which an abstract class or
    // an interface cannot provide.
    if (IsScriptingClassAbstract(klass) || IsScriptingClassInterface(klass))
        return false;
    ScriptingImagePtr image = GetScriptingClassImage(klass);
    // Core library types are refused even when flagged serializable, as System.DateTime is.
    if (!image || image == GetScriptingCoreLibraryImage())
        return false;
    // MonoManager installs its opened assemblies as the lookup's list.
    const std::vector<ScriptingImagePtr>& loaded = GetScriptingAssemblyImages();
    return std::find(loaded.begin(), loaded.end(), image) != loaded.end();
}

namespace
{
/// The script asset of the class, read on the main thread only.
int32_t DepthLimitContext(ScriptingClassPtr klass)
{
    // Off the main thread the message goes out with ID 0, that is, without a script attached; a
    // class with no known script gives 0 too.
    if (!CurrentThreadIsMainThread())
        return 0;
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager ? manager->GetScriptRegistry().FindByClass(klass) : nullptr;
    return script ? script->GetInstanceID() : 0;
}

void ReportDepthLimit(SerializationCommandList& list, ScriptingClassPtr klass)
{
    // The builder hands this mark to the list of a nested class and copies it back, so a chain of
    // nested classes reports once. Element lists of arrays start with the mark cleared and can
    // report again.
    if (list.depthReported)
        return;
    list.depthReported = true;
    const char* ns = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    EngineString className = (ns && *ns) ? FormatString("%s::%s", ns, name) : EngineString(name ? name : "");
    EngineString message = FormatString("Serialization depth limit exceeded at '%s'. There may be an object "
                                        "composition cycle in one or more of your serialized classes.",
                                        className.c_str());
    LogMessage(message.c_str(), 0, __FILE__, __LINE__, kError, DepthLimitContext(klass));
}
} // namespace

bool WillSerializeScriptingField(SerializationCommandList& list, ScriptingClassPtr klass, uint32_t depth,
                                 SerializationFieldInfo& info, const ScriptingSerializationClasses& c)
{
    // Set before the tests, as the starting value to which the builder later adds the flags of the
    // value kind.
    info.metaFlags = kScriptFieldMetaFlag;
    if (info.fieldFlags & (kQuarnFieldStatic | kQuarnFieldInitOnly | kQuarnFieldNotSerialized))
        return false;
    if (info.typeKind == kQuarnTypeClass && info.klass)
    {
        if (c.multicastDelegate && ScriptingClassHasParent(info.klass, c.multicastDelegate))
            return false;
        // A class Node with a field of type Node is skipped silently here, while engine objects
        // may refer to their own class because they are stored as references. A Node[] or a cycle
        // through a second class is not caught and runs on to the depth limit.
        if (info.klass == klass && !(c.engineObject && ScriptingClassHasParent(info.klass, c.engineObject)))
            return false;
    }
    // At the limit, class fields, arrays and lists are refused, engine references included.
    // Numbers, strings and structs still pass; a struct cannot contain itself, so it cannot form a
    // cycle alone.
    if (depth >= kSerializationMaxDepth &&
        (info.typeKind == kQuarnTypeClass || IsScriptingClassArrayOrList(info.klass)))
    {
        ReportDepthLimit(list, klass);
        return false;
    }
    // Stands before the access tests, so a dotted name is refused even for a public field.
    if (info.name && std::strchr(info.name, '.'))
        return false;
    if (IsScriptingFieldPublic(info.fieldFlags))
        return true;
    // Asked of the class that declares the field: the builder visits a base class with klass set
    // to that base, so the attribute on a derived class alone does not open the base's private
    // fields.
    if (c.serializePrivateVariables && ScriptingClassHasAttribute(klass, c.serializePrivateVariables))
        return true;
    return c.serializeField && ScriptingFieldHasAttribute(klass, info.field, c.serializeField);
}

bool InitSerializationFieldInfo(SerializationFieldInfo& info, ScriptingFieldPtr field,
                                ScriptingClassPtr klass, const SerializationBuildContext& context,
                                SerializationCommandList& list)
{
    info = SerializationFieldInfo();
    info.field = field;
    info.type = GetScriptingFieldType(field);
    info.klass = GetScriptingClassFromType(info.type);
    info.typeKind = uint32_t(GetScriptingTypeKind(info.type));
    info.fieldFlags = GetScriptingFieldFlags(field);
    info.name = GetScriptingFieldName(field);
    info.kindKey = context.kindKey;
    info.depth = context.depth;
    info.classes = context.classes;
    // Comes last because the test reads the type kind, class, flags and name filled in above.
    return WillSerializeScriptingField(list, klass, context.depth, info, *context.classes);
}

// For a single field, klass and kind repeat typeClass and typeKind; the array builder overwrites
// them with those of the element. Members not set here, such as commandCount and elementCallback,
// stay zero. The names are kept as pointers and must outlive the command list.
SerializationFieldCommandData MakeFieldCommandData(const SerializationFieldInfo& info)
{
    SerializationFieldCommandData data{};
    data.field = info.field;
    data.fieldName = info.name;
    data.typeClass = info.klass;
    data.typeClassName = info.klass ? GetScriptingClassName(info.klass) : nullptr;
    data.typeKind = info.typeKind;
    data.offset = GetScriptingFieldOffset(info.field);
    data.metaFlags = info.metaFlags;
    data.klass = info.klass;
    data.kind = info.typeKind;
    return data;
}
