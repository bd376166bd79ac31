/*
 * Copies a GUI style between its native record and its serialized layout, and hands the script
 * serializer the callbacks built on those copies. Writing and remapping first build a temporary
 * stored record from the native style, while reading and assigning copy a stored record into the
 * native one. The writer, reader and remapper all go through the stored record's own Transfer, so
 * they share one field layout. The callbacks become reachable once InstallGUIStyleStorage has
 * passed them on.
 */
#include "Runtime/IMGUI/GUIStyleStorage.h"

#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"
#include "Runtime/Mono/Serialization/SerializedGUIStyle.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

void StoreGUIStyle(const GUIStyle& style, SerializedGUIStyle& out)
{
    out.name = style.name.c_str();
    for (int i = 0; i < kGUIStyleStateCount; ++i)
    {
        out.states[i].background.instanceID = style.states[i].background;
        out.states[i].textColor = style.states[i].textColor;
    }
    // The two tables pair up by index, so both must list border, margin, padding and overflow in
    // the same order; swapping entries in one alone would store a margin as a padding.
    SerializedRectOffset* const offsets[kGUIStyleRectOffsetCount] = {&out.border, &out.margin, &out.padding,
                                                                     &out.overflow};
    const RectOffset* const from[kGUIStyleRectOffsetCount] = {&style.border, &style.margin, &style.padding,
                                                              &style.overflow};
    for (int i = 0; i < kGUIStyleRectOffsetCount; ++i)
        *offsets[i] = {from[i]->left, from[i]->right, from[i]->top, from[i]->bottom};
    out.font.instanceID = style.font;
    out.fontSize = style.fontSize;
    out.fontStyle = style.fontStyle;
    out.alignment = style.alignment;
    out.wordWrap = style.wordWrap;
    out.richText = style.richText;
    out.textClipping = style.clipping;
    out.imagePosition = style.imagePosition;
    out.contentOffset = style.contentOffset;
    out.fixedWidth = style.fixedWidth;
    out.fixedHeight = style.fixedHeight;
    out.stretchWidth = style.stretchWidth;
    out.stretchHeight = style.stretchHeight;
}

void LoadGUIStyle(const SerializedGUIStyle& stored, GUIStyle& style)
{
    style.name = stored.name.c_str();
    for (int i = 0; i < kGUIStyleStateCount; ++i)
    {
        style.states[i].background = stored.states[i].background.instanceID;
        style.states[i].textColor = stored.states[i].textColor;
    }
    // The order here has to match the numbering of style.Offset(i), because the same i picks the
    // source and the target.
    const SerializedRectOffset* const offsets[kGUIStyleRectOffsetCount] = {&stored.border, &stored.margin,
                                                                           &stored.padding, &stored.overflow};
    for (int i = 0; i < kGUIStyleRectOffsetCount; ++i)
        style.Offset(i) = {offsets[i]->left, offsets[i]->right, offsets[i]->top, offsets[i]->bottom};
    style.font = stored.font.instanceID;
    style.fontSize = stored.fontSize;
    style.fontStyle = stored.fontStyle;
    style.alignment = stored.alignment;
    style.wordWrap = stored.wordWrap;
    style.richText = stored.richText;
    style.clipping = stored.textClipping;
    style.imagePosition = stored.imagePosition;
    style.contentOffset = stored.contentOffset;
    style.fixedWidth = stored.fixedWidth;
    style.fixedHeight = stored.fixedHeight;
    style.stretchWidth = stored.stretchWidth;
    style.stretchHeight = stored.stretchHeight;
}

namespace
{
// A null native pointer is stored as a default-constructed GUIStyle, so Write still puts out a
// full record and the data after it keeps its place.
SerializedGUIStyle Stored(const void* native)
{
    SerializedGUIStyle stored;
    StoreGUIStyle(native ? *static_cast<const GUIStyle*>(native) : GUIStyle(), stored);
    return stored;
}

void Write(const void* native, StreamedBinaryWriter& writer)
{
    SerializedGUIStyle stored = Stored(native);
    stored.Transfer(writer);
}

void Read(void* native, StreamedBinaryReader& reader)
{
    SerializedGUIStyle stored;
    // The transfer runs even when there is no native style to fill: the record's bytes must be
    // consumed, or the next field would be read from the middle of this one.
    stored.Transfer(reader);
    if (native)
        LoadGUIStyle(stored, *static_cast<GUIStyle*>(native));
}

void Remap(void* native, PPtrRemapper& remapper)
{
    if (!native)
        return;
    SerializedGUIStyle stored = Stored(native);
    // The remapper works on the temporary record, so its new IDs reach the native style only
    // through the copies below.
    stored.Transfer(remapper);
    // Only the references change: the rest of the record stays as it is.
    auto& style = *static_cast<GUIStyle*>(native);
    for (int i = 0; i < kGUIStyleStateCount; ++i)
        style.states[i].background = stored.states[i].background.instanceID;
    style.font = stored.font.instanceID;
}

void Assign(void* native, const SerializedGUIStyle& stored)
{
    if (native)
        LoadGUIStyle(stored, *static_cast<GUIStyle*>(native));
}
} // namespace

void InstallGUIStyleStorage()
{
    ScriptingGUIStyleSupport support;
    // The class is looked up when the serializer calls this function, not at installation, so
    // installing does not need the script class to be found yet.
    support.styleClass = [] { return FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "GUIStyle"); };
    support.writeStyle = &Write;
    support.readStyle = &Read;
    support.remapStyle = &Remap;
    support.assignStyle = &Assign;
    SetScriptingGUIStyleSupport(support);
}
