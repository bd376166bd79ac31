// The TypeTreeGenerator's commands: one node subtree per serialized field, whose names,
// types, sizes, versions and flags are the stored layout the safe reader matches.
//
// Index: leaf and value declarations; field commands; array commands; the kind's table.
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "Runtime/Mono/Serialization/ScriptingCommandBuilder.h"
#include "Runtime/Mono/Serialization/ScriptingInstanceAccess.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
typedef TypeTreeGenerator Gen;

// Or-ed into the node flags of Vector2f, Vector3f, Vector4f, Quaternionf and the four-float
// ColorRGBA. Rectf, Matrix4x4f and AABB do not get it themselves, though the two Vector3f nodes
// inside an AABB do.
constexpr uint32_t kVectorNodeFlag = 0x200000;
// Goes on the m_Bits member of a LayerMask, not on the BitField node around it.
constexpr uint32_t kBitFieldBitsFlags = 0x400001;

// The cast is unchecked: a command that uses this must have been built with a
// SerializationFieldCommandData as its data.
const SerializationFieldCommandData& FieldData(const void* data)
{
    return *static_cast<const SerializationFieldCommandData*>(data);
}

// ---- Declarations -----------------------------------------------------------------------

/// A leaf of T's type and size; at is the value's own address, or null for a temporary.
template <class T> void Leaf(Gen& g, const char* name, void* at, uint32_t flags = 0)
{
    // The generator takes a reference, so a value without an address still needs an object to bind
    // to. T alone then decides what is declared.
    T temporary{};
    g.Transfer(at ? *static_cast<T*>(at) : temporary, name, flags);
}

// Declares count floats lying one after another from at. A null at must stay null for each child,
// because null plus an index would look like a real address to Leaf. names needs at least count
// entries.
void Floats(Gen& g, void* at, const char* const* names, int count, uint32_t flags = 0)
{
    float* f = static_cast<float*>(at);
    for (int i = 0; i < count; ++i)
        Leaf<float>(g, names[i], f ? f + i : nullptr, flags);
}

// flags go on the enclosing node and memberFlags on each float below it. The node and its first
// float share the address at.
void FloatsNode(Gen& g, const char* name, const char* type, void* at, uint32_t flags, const char* const* names,
                int count, uint32_t memberFlags = 0)
{
    g.BeginTransfer(name, type, at, flags);
    Floats(g, at, names, count, memberFlags);
    g.EndTransfer();
}

// Shorter vectors use a prefix of this list: a Vector2f passes a count of 2 and gets x and y.
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRect[] = {"x", "y", "width", "height"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

// The characters form an array inside the string node, and the alignment is declared before that
// node closes. This mirrors ReadString in the streamed readers, which aligns right after the
// bytes, so callers need no alignment of their own.
void DeclareString(Gen& g, const char* name, uint32_t flags)
{
    g.BeginTransfer(name, "string", nullptr, flags);
    g.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagInternal);
    Leaf<char>(g, "data", nullptr);
    g.EndArrayTransfer();
    g.Align();
    g.EndTransfer();
}

void DeclareReference(Gen& g, const char* name, const char* type, uint32_t flags)
{
    g.BeginTransfer(name, type, nullptr, flags);
    // The value is a placeholder. TransferInstanceID is called for the child nodes it declares,
    // which keeps their names and sizes out of this code.
    int instanceID = 0;
    g.TransferInstanceID(instanceID);
    g.EndTransfer();
}

void DeclareReferenceTo(Gen& g, const char* name, ScriptingClassPtr klass, uint32_t flags)
{
    // The dollar sign marks the names built from a script class: a class called Foo gives
    // PPtr<$Foo>, and a null class gives PPtr<$>. The engine types named in DeclareStyle are
    // written without it.
    std::string type = "PPtr<$";
    type += klass ? GetScriptingClassName(klass) : "";
    type += ">";
    DeclareReference(g, name, type.c_str(), flags);
}

// A 32-bit colour uses the same type name, ColorRGBA, but is declared by DeclareVersionedUInt32
// with version 2 and a single rgba member. Version and children are what tell the two forms apart.
void DeclareColor(Gen& g, const char* name, void* at, uint32_t flags)
{
    FloatsNode(g, name, "ColorRGBA", at, flags | kVectorNodeFlag, kRGBA, 4, kMetaFlagInternal);
}

void DeclareMatrix(Gen& g, const char* name, void* at, uint32_t flags)
{
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                           "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    float* m = static_cast<float*>(at);
    g.BeginTransfer(name, "Matrix4x4f", at, flags);
    // Nodes are declared row by row, the stored order, while memory holds columns, so the address
    // swaps the two indices. For r = 0, c = 1 the name is e01 and the address m + 4; for r = 1, c
    // = 0 it is e10 at m + 1. ReadMatrix does the same mapping when reading.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Leaf<float>(g, kNames[r * 4 + c], m ? m + 4 * c + r : nullptr);
    g.EndTransfer();
}

void DeclareBounds(Gen& g, const char* name, void* at, uint32_t flags)
{
    float* f = static_cast<float*>(at);
    g.BeginTransfer(name, "AABB", at, flags);
    FloatsNode(g, "m_Center", "Vector3f", f, kVectorNodeFlag, kXYZW, 3);
    // The extent follows the three floats of the centre, 12 bytes in. The null test keeps an
    // absent address from turning into a small non-null one.
    FloatsNode(g, "m_Extent", "Vector3f", f ? f + 3 : nullptr, kVectorNodeFlag, kXYZW, 3);
    g.EndTransfer();
}

// The node wraps a single 32-bit number, so node and member are given the same address. The
// version is set straight after the node opens, before its member is declared.
void DeclareVersionedUInt32(Gen& g, const char* name, const char* type, const char* member, void* at,
                            uint32_t flags, uint32_t memberFlags)
{
    g.BeginTransfer(name, type, at, flags);
    g.SetVersion(2);
    Leaf<uint32_t>(g, member, at, memberFlags);
    g.EndTransfer();
}

// The curve lives behind a managed wrapper, so no node has an address. An empty curve stores a
// 4-byte key count and three 4-byte ints, 16 bytes in all, which is the kCurveMinimumSize the
// streamed readers use to bound counts; a change to these members must be carried over there.
void DeclareCurve(Gen& g, const char* name, uint32_t flags)
{
    g.BeginTransfer(name, "AnimationCurve", nullptr, flags);
    g.SetVersion(2);
    g.BeginTransfer("m_Curve", "vector", nullptr, kMetaFlagInternal);
    g.BeginArrayTransfer("Array", "Array", nullptr, 0);
    static const char* const kKey[] = {"time", "value", "inSlope", "outSlope"};
    FloatsNode(g, "data", "Keyframe", nullptr, 0, kKey, 4);
    g.EndArrayTransfer();
    g.EndTransfer();
    Leaf<int32_t>(g, "m_PreInfinity", nullptr, kMetaFlagInternal);
    Leaf<int32_t>(g, "m_PostInfinity", nullptr, kMetaFlagInternal);
    Leaf<int32_t>(g, "m_RotationOrder", nullptr, kMetaFlagInternal);
    g.EndTransfer();
}

// The size is fixed: eight 4-byte keys, sixteen 2-byte times, two 1-byte counts and 2 bytes of
// padding make 32 + 32 + 2 + 2 = 68, the readers' kGradientMinimumSize. Unused keys are declared
// too.
void DeclareGradient(Gen& g, const char* name, uint32_t flags)
{
    g.BeginTransfer(name, "GradientNEW", nullptr, flags);
    // The longest name made here, such as ctime7, takes 7 bytes with its terminator.
    char member[16];
    for (int i = 0; i < 8; ++i)
    {
        std::snprintf(member, sizeof member, "key%d", i);
        DeclareVersionedUInt32(g, member, "ColorRGBA", "rgba", nullptr, kMetaFlagInternal, kMetaFlagInternal);
    }
    // All eight ctime values come before the first atime; the two are not interleaved.
    for (const char* prefix : {"ctime", "atime"})
        for (int i = 0; i < 8; ++i)
        {
            std::snprintf(member, sizeof member, "%s%d", prefix, i);
            Leaf<uint16_t>(g, member, nullptr, kMetaFlagInternal);
        }
    Leaf<uint8_t>(g, "m_NumColorKeys", nullptr, kMetaFlagInternal);
    Leaf<uint8_t>(g, "m_NumAlphaKeys", nullptr, kMetaFlagInternal);
    g.Align();
    g.EndTransfer();
}

// The order left, right, top, bottom is the one ReadRectOffset expects in its 16 bytes.
void DeclareRectOffset(Gen& g, const char* name, uint32_t flags)
{
    g.BeginTransfer(name, "RectOffset", nullptr, flags);
    for (const char* side : {"m_Left", "m_Right", "m_Top", "m_Bottom"})
        Leaf<int32_t>(g, side, nullptr);
    g.EndTransfer();
}

// The order of the declarations is the stored order of a style, so members cannot be moved or
// inserted without changing the layout. The style sits behind a wrapper, hence the null addresses
// throughout.
void DeclareStyle(Gen& g, const char* name, uint32_t flags)
{
    g.BeginTransfer(name, "GUIStyle", nullptr, flags);
    DeclareString(g, "m_Name", 0);
    // DeclareString has already aligned inside its node; this call comes after the node is closed
    // and adds no bytes.
    g.Align();
    for (const char* state : {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
                              "m_OnActive", "m_OnFocused"})
    {
        g.BeginTransfer(state, "GUIStyleState", nullptr, 0);
        DeclareReference(g, "m_Background", "PPtr<Texture2D>", 0);
        DeclareColor(g, "m_TextColor", nullptr, 0);
        g.EndTransfer();
    }
    for (const char* offset : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        DeclareRectOffset(g, offset, 0);
    DeclareReference(g, "m_Font", "PPtr<Font>", 0);
    for (const char* member : {"m_FontSize", "m_FontStyle", "m_Alignment"})
        Leaf<int32_t>(g, member, nullptr);
    Leaf<bool>(g, "m_WordWrap", nullptr);
    Leaf<bool>(g, "m_RichText", nullptr);
    // The two bools take 2 bytes, so 2 bytes of padding precede m_TextClipping.
    g.Align();
    Leaf<int32_t>(g, "m_TextClipping", nullptr);
    Leaf<int32_t>(g, "m_ImagePosition", nullptr);
    FloatsNode(g, "m_ContentOffset", "Vector2f", nullptr, kVectorNodeFlag, kXYZW, 2);
    Leaf<float>(g, "m_FixedWidth", nullptr);
    Leaf<float>(g, "m_FixedHeight", nullptr);
    Leaf<bool>(g, "m_StretchWidth", nullptr);
    Leaf<bool>(g, "m_StretchHeight", nullptr);
    // Pads the last two bools. DeclareField and DeclareElements add no alignment for styles, so
    // this is what puts whatever follows a style back on a 4-byte boundary.
    g.Align();
    g.EndTransfer();
}

/// One value of kind K as a node: a field (at its own address when the value is held in
/// place) or an array's "data" element (no address). klass names a reference's type.
template <ScriptingValueKind K>
void DeclareValue(Gen& g, const char* name, void* at, uint32_t flags, ScriptingClassPtr klass)
{
    // Kinds with the same stored form share a leaf: bool and byte enums are declared as uint8_t,
    // Char as uint16_t and int enums as int32_t. Only the branch for K is compiled, and a kind
    // without a branch declares nothing and raises no error, so a new kind must be added here by
    // hand.
    if constexpr (K == kScriptingValueBool || K == kScriptingValueByte || K == kScriptingValueEnumByte)
        Leaf<uint8_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueSByte)
        Leaf<int8_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueInt16)
        Leaf<int16_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueChar || K == kScriptingValueUInt16)
        Leaf<uint16_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueInt32 || K == kScriptingValueEnumInt32)
        Leaf<int32_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueUInt32)
        Leaf<uint32_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueInt64)
        Leaf<int64_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueUInt64)
        Leaf<uint64_t>(g, name, at, flags);
    else if constexpr (K == kScriptingValueFloat)
        Leaf<float>(g, name, at, flags);
    else if constexpr (K == kScriptingValueDouble)
        Leaf<double>(g, name, at, flags);
    else if constexpr (K == kScriptingValueString)
        DeclareString(g, name, flags);
    else if constexpr (K == kScriptingValueVector2)
        FloatsNode(g, name, "Vector2f", at, flags | kVectorNodeFlag, kXYZW, 2);
    else if constexpr (K == kScriptingValueVector3)
        FloatsNode(g, name, "Vector3f", at, flags | kVectorNodeFlag, kXYZW, 3);
    else if constexpr (K == kScriptingValueVector4)
        FloatsNode(g, name, "Vector4f", at, flags | kVectorNodeFlag, kXYZW, 4);
    else if constexpr (K == kScriptingValueQuaternion)
        FloatsNode(g, name, "Quaternionf", at, flags | kVectorNodeFlag, kXYZW, 4);
    else if constexpr (K == kScriptingValueRect)
    {
        // Unlike the vectors, a Rect carries version 2 and no kVectorNodeFlag.
        g.BeginTransfer(name, "Rectf", at, flags);
        g.SetVersion(2);
        Floats(g, at, kRect, 4);
        g.EndTransfer();
    }
    else if constexpr (K == kScriptingValueMatrix4x4)
        DeclareMatrix(g, name, at, flags);
    else if constexpr (K == kScriptingValueBounds)
        DeclareBounds(g, name, at, flags);
    else if constexpr (K == kScriptingValueColor)
        DeclareColor(g, name, at, flags);
    else if constexpr (K == kScriptingValueColor32)
        DeclareVersionedUInt32(g, name, "ColorRGBA", "rgba", at, flags, kMetaFlagInternal);
    else if constexpr (K == kScriptingValueLayerMask)
        DeclareVersionedUInt32(g, name, "BitField", "m_Bits", at, flags, kBitFieldBitsFlags);
    else if constexpr (K == kScriptingValueAnimationCurve)
        DeclareCurve(g, name, flags);
    else if constexpr (K == kScriptingValueGradient)
        DeclareGradient(g, name, flags);
    else if constexpr (K == kScriptingValueRectOffset)
        DeclareRectOffset(g, name, flags);
    else if constexpr (K == kScriptingValueGUIStyle)
        DeclareStyle(g, name, flags);
    else if constexpr (K == kScriptingValueReference)
        DeclareReferenceTo(g, name, klass, flags);
}

/// Only values held in place record their byte offset.
constexpr bool HeldInPlace(ScriptingValueKind k)
{
    // For the kinds excluded here the field holds a managed reference, so its address would be
    // that of the reference and not of the value. A new kind held by reference has to be added to
    // this list.
    return k != kScriptingValueString && k != kScriptingValueAnimationCurve && k != kScriptingValueGradient &&
           k != kScriptingValueRectOffset && k != kScriptingValueGUIStyle && k != kScriptingValueReference;
}
constexpr bool IsOneByte(ScriptingValueKind k)
{
    // SByte is not included, so in DeclareElements an SByte array is aligned only once, after its
    // vector node.
    return k == kScriptingValueBool || k == kScriptingValueByte || k == kScriptingValueEnumByte;
}
constexpr bool IsAlignedAfterArray(ScriptingValueKind k)
{
    // Covers the kinds stored in fewer than 4 bytes, and decides alignment after single fields as
    // well as after arrays. Strings are absent because DeclareString aligns itself.
    return k == kScriptingValueSByte || k == kScriptingValueInt16 || k == kScriptingValueUInt16 ||
           k == kScriptingValueChar || IsOneByte(k);
}

// ---- Field commands ---------------------------------------------------------------------

template <ScriptingValueKind K> void DeclareField(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Gen& g = context.Transfer<Gen>();
    // Without an instance the address must be null, not the bare offset, which Leaf would take for
    // a real object. This happens for the fields of array element classes.
    void* at = HeldInPlace(K) && context.instance.data ? context.instance.FieldAddress(d.offset) : nullptr;
    DeclareValue<K>(g, d.fieldName, at, d.metaFlags, d.typeClass);
    // A bool followed by an int takes 1 byte plus 3 of padding, so the int starts at 4.
    // ReadFieldUnits aligns by the same rule.
    if constexpr (IsAlignedAfterArray(K)) // 1- and 2-byte values
        g.Align();
}

// ---- Array commands ---------------------------------------------------------------------

/// The element is declared once, whatever the count; no instance is needed.
template <ScriptingValueKind K> void DeclareElements(const void* data, SerializationExecutionContext& context)
{
    const SerializationFieldCommandData& d = FieldData(data);
    Gen& g = context.Transfer<Gen>();
    g.BeginTransfer(d.fieldName, "vector", nullptr, d.metaFlags);
    g.BeginArrayTransfer("Array", "Array", nullptr, 0);
    // For arrays the element's class is in klass; typeClass, used by DeclareField, describes the
    // field itself.
    DeclareValue<K>(g, "data", nullptr, 0, d.klass);
    g.EndArrayTransfer();
    // One-byte kinds align here, inside the vector node, and again below once it is closed. Five
    // bytes after a 4-byte count end at 9 and are padded to 12, so the second alignment adds
    // nothing.
    if constexpr (IsOneByte(K))
        g.Align();
    g.EndTransfer();
    // Three 2-byte values after the count end at 10 and are padded to 12.
    if constexpr (IsAlignedAfterArray(K))
        g.Align();
}

struct GeneratorCallbacks
{
    SerializationCommandCallback field;
    SerializationCommandCallback elements;
};

template <size_t... I> constexpr auto MakeCallbacks(std::index_sequence<I...>)
{
    return std::array<GeneratorCallbacks, sizeof...(I)>{
        GeneratorCallbacks{I == 0 ? nullptr : &DeclareField<ScriptingValueKind(I)>,
                           I == 0 ? nullptr : &DeclareElements<ScriptingValueKind(I)>}...};
}
constexpr auto kGeneratorCallbacks = MakeCallbacks(std::make_index_sequence<kScriptingValueKindCount>());
} // namespace

// ---- The kind ---------------------------------------------------------------------------

template <> struct ScriptingTransferKind<TypeTreeGenerator>
{
    static constexpr SerializationKindKey kKey = kSerializationKindTypeTreeGenerator;

    static SerializationCommandCallback FieldCallback(ScriptingValueKind kind)
    {
        // There is no range check: kind must be below kScriptingValueKindCount, and kind 0 yields
        // null.
        return kGeneratorCallbacks[kind].field;
    }
    static SerializationCommandCallback ElementCallback(ScriptingValueKind kind)
    {
        return kGeneratorCallbacks[kind].elements;
    }

    static void NestedClassField(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Gen& g = context.Transfer<Gen>();
        g.BeginTransfer(d.fieldName, d.typeClassName, nullptr, d.metaFlags);
        // Has to run between the begin and end calls, so that the nested class's fields become
        // children of this node.
        TransferNestedClassCommands(d, context);
        g.EndTransfer();
    }

    static void ArrayField(const void* data, SerializationExecutionContext& context)
    {
        // The element callback declares the whole array, node and all. No managed array is fetched
        // or created, since the layout does not depend on one.
        FieldData(data).elementCallback(data, context);
    }

    /// The field typed with the element class's name; its one "Generic Mono" element holds
    /// the element class's fields, declared without an instance.
    static void ArrayOfClassElements(const void* data, SerializationExecutionContext& context)
    {
        const SerializationFieldCommandData& d = FieldData(data);
        Gen& g = context.Transfer<Gen>();
        // Takes the element class's commands off the shared cursor, so that the enclosing class
        // goes on after them and does not run them as its own fields.
        SerializationCommandCursor commands = context.cursor->Take(d.commandCount);
        g.BeginTransfer(d.fieldName, d.elementClassName, nullptr, d.metaFlags);
        g.BeginArrayTransfer("Array", "Array", nullptr, 0);
        g.BeginTransfer("data", "Generic Mono", nullptr, 0);
        // Runs the element's commands once, whatever the array holds. With null instance data,
        // DeclareField passes no addresses.
        ExecuteSerializationCommandRange(commands, context.transfer, ScriptingInstanceRef{1, nullptr, d.klass});
        g.EndTransfer();
        g.EndArrayTransfer();
        g.EndTransfer();
    }

    /// Generating a layout runs neither callback.
    static void SerializationCallback(const void*, SerializationExecutionContext&) {}
};

// Must stay below the specialization of ScriptingTransferKind, which has to be declared before
// anything instantiates a template that uses it.
void BuildTypeTreeGeneratorCommands(const SerializationBuildContext& context, SerializationCommandList& list)
{
    BuildScriptingCommands<TypeTreeGenerator>(context, list, false);
}

// The definition behind the extern declaration in TransferScriptingObject.h; without it, calls
// from other source files would not link.
template void TransferScriptingObject<TypeTreeGenerator>(TypeTreeGenerator&, ScriptingObjectPtr, ScriptingClassPtr,
                                                         SerializationCommandCacheSlot*);
