/*
 * Hands out copies of UI materials that carry given stencil settings, and keeps them in one static
 * list. StencilMaterialCache_Add searches the list for an entry with the same base material and
 * the same six values; a hit raises its count, a miss makes, configures and appends a new copy.
 * Each Add that returned a copy needs one StencilMaterialCache_Remove, and the copy is destroyed
 * when the count reaches zero. StencilMaterialCache_ClearAll destroys the copies whatever their
 * counts. The Add overloads with fewer or untyped arguments lead to the full one, except for the
 * obsolete one.
 */
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Managed/OrvexEngine.UI/Graphics/Misc.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/EngineCallback.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_UseMaterialAdd("Use Material.Add instead.");
QuarnStringLiteral s_RefName(kStencilRefProperty);
QuarnStringLiteral s_OpName(kStencilOpProperty);
QuarnStringLiteral s_CompName(kStencilCompProperty);
QuarnStringLiteral s_ReadName(kStencilReadMaskProperty);
QuarnStringLiteral s_WriteName(kStencilWriteMaskProperty);
QuarnStringLiteral s_ColorMaskName(kColorMaskProperty);
QuarnStringLiteral s_AlphaClipName(kAlphaClipProperty);
QuarnStringLiteral s_AlphaClipKeyword(kAlphaClipKeyword);

constexpr int32_t kCopyHideFlags = 61; // hidden and never saved
// All eight bits set, 11111111 in binary, so that as a mask it lets each bit of a byte through.
constexpr int32_t kAllBits = 255;

/// The six stencil properties in the order they are checked and set.
struct StencilProperty
{
    // The managed string goes to the material calls, the plain text into the warning.
    const QuarnStringLiteral* name;
    const char* text;
};
// The order is shared with the values array in StencilMaterialCache_Add, and both loops over this
// table count to 6. A change here has to be made in all of those places.
const StencilProperty kStencilProperties[] = {
    {&s_RefName, kStencilRefProperty},         {&s_OpName, kStencilOpProperty},
    {&s_CompName, kStencilCompProperty},       {&s_ReadName, kStencilReadMaskProperty},
    {&s_WriteName, kStencilWriteMaskProperty}, {&s_ColorMaskName, kColorMaskProperty},
};

// The functions below use the list without a null check, so it has to exist before the first of
// them runs.
void StencilMaterialCache_cctor()
{
    QuarnStatics<StencilMaterialCacheStatics>(QuarnClassOf<StencilMaterialCache>)->m_List =
        quarn_list_new(quarn_list_class(QuarnClassOf<StencilMaterialCacheEntry>), 0);
}

// A null string gives an empty one. The text is copied into the result before the converted buffer
// is freed.
std::string Utf8(QuarnString* s)
{
    char* text = s ? quarn_string_to_utf8(s) : nullptr;
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// The index of the first missing property, or -1.
int MissingProperty(Material* material)
{
    for (int i = 0; i < 6; ++i)
        if (!Material_HasProperty(material, kStencilProperties[i].name->Get()))
            return i;
    return -1;
}

// Gives names such as "Stencil Ref:1 Op:2 Comp:8 WriteMask:255 ReadMask:255 ColorMask:15
// AlphaClip:True (Base)". Six int32_t values of at most 11 characters each keep the formatted part
// below 160, while the base's name, which can be of any length, is joined on afterwards.
QuarnString* CopyName(const StencilMaterialCacheEntry& e, Material* baseMat)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "Stencil Ref:%d Op:%d Comp:%d WriteMask:%d ReadMask:%d ColorMask:%d AlphaClip:%s ",
                  int(e.stencilId), int(e.operation), int(e.compareFunction), int(e.writeMask),
                  int(e.readMask), int(e.colorMask), e.useAlphaClip ? "True" : "False");
    return quarn_string_new((std::string(text) + "(" + Utf8(Object_get_name(baseMat)) + ")").c_str());
}

// Makes no copy and touches no entry: the result is null whatever is passed.
Material* AddObsolete(Material*, int32_t)
{
    return nullptr;
}
// Takes the enums as plain integers and casts them without a range check, as AddFull does.
Material* AddDefaultMasks(Material* baseMat, int32_t stencilId, int32_t operation, int32_t compareFunction,
                          int32_t colorWriteMask)
{
    return StencilMaterialCache_Add(baseMat, stencilId, StencilOp(operation), StencilCompare(compareFunction),
                                    colorWriteMask);
}
Material* AddFull(Material* baseMat, int32_t stencilId, int32_t operation, int32_t compareFunction,
                  int32_t colorWriteMask, int32_t readMask, int32_t writeMask)
{
    return StencilMaterialCache_Add(baseMat, stencilId, StencilOp(operation), StencilCompare(compareFunction),
                                    colorWriteMask, readMask, writeMask);
}

/// Destroys the entry's copy and lets go of its base.
void Release(StencilMaterialCacheEntry* entry)
{
    // Only the copy belongs to the cache; the base material is the caller's and is merely
    // forgotten.
    Misc_DestroyImmediate(entry->customMat);
    entry->baseMat = nullptr;
}

void Entry_ctor(StencilMaterialCacheEntry* self)
{
    // StencilMaterialCache_Add overwrites this default at once, so it lasts only in entries made
    // through the declared constructor.
    self->compareFunction = int32_t(StencilCompare::Always);
}
} // namespace

StencilMaterialCacheStatics* StencilMaterialCache_Statics()
{
    return ReadyStatics<StencilMaterialCacheStatics, StencilMaterialCache>();
}

Material* StencilMaterialCache_Add(Material* baseMat, int32_t stencilId, StencilOp operation,
                                   StencilCompare compareFunction, int32_t colorWriteMask, int32_t readMask,
                                   int32_t writeMask)
{
    // Id 0 with colour mask 15 asks for no change and gives the base back, but id 0 with mask 0
    // still needs a copy. Nothing is counted on this path.
    if ((stencilId <= 0 && colorWriteMask == kColorMaskAll) || IsNullObject(baseMat))
        return baseMat;
    // Checked before anything is created, so a base without the properties leaves the list
    // unchanged.
    const int missing = MissingProperty(baseMat);
    if (missing >= 0)
    {
        const std::string text = "StencilMaterialCache: material " + Utf8(Object_get_name(baseMat)) +
                                 " has no " + kStencilProperties[missing].text +
                                 " property, stencil masking disabled";
        Debug_LogWarning(quarn_string_new(text.c_str()), baseMat);
        return baseMat;
    }
    QuarnList* list = StencilMaterialCache_Statics()->m_List;
    for (int32_t i = 0; i < list->size; ++i)
    {
        auto* e = QuarnListGet<StencilMaterialCacheEntry*>(list, i);
        // useAlphaClip is left out of the comparison because it follows from the operation and the
        // write mask, which are both compared.
        if (e->baseMat == baseMat && e->stencilId == stencilId && e->operation == int32_t(operation) &&
            e->compareFunction == int32_t(compareFunction) && e->readMask == readMask &&
            e->writeMask == writeMask && e->colorMask == colorWriteMask)
        {
            // The copy is returned as it stands, without being made again from the base, and the
            // caller now owes one more Remove.
            ++e->count;
            return e->customMat;
        }
    }
    auto* e =
        static_cast<StencilMaterialCacheEntry*>(quarn_object_new(QuarnClassOf<StencilMaterialCacheEntry>));
    Entry_ctor(e);
    e->count = 1;
    e->baseMat = baseMat;
    e->customMat = Material_ctor(baseMat);
    Object_set_hideFlags(e->customMat, kCopyHideFlags);
    e->stencilId = stencilId;
    e->operation = int32_t(operation);
    e->compareFunction = int32_t(compareFunction);
    e->readMask = readMask;
    e->writeMask = writeMask;
    e->colorMask = colorWriteMask;
    // Set only for copies that can write to the stencil: Replace with write mask 255 gives true,
    // while Keep, or any operation with write mask 0, gives false.
    e->useAlphaClip = operation != StencilOp::Keep && writeMask > 0;
    // Has to follow the assignments above, since the name is read from the entry's fields,
    // useAlphaClip included.
    Object_set_name(e->customMat, CopyName(*e, baseMat));
    // Same order as kStencilProperties, so the read mask comes before the write mask, unlike in
    // the copy's name.
    const int32_t values[] = {stencilId, int32_t(operation), int32_t(compareFunction),
                              readMask,  writeMask,          colorWriteMask};
    for (int i = 0; i < 6; ++i)
        Material_SetFloat(e->customMat, kStencilProperties[i].name->Get(), float(values[i]));
    // Unlike the six stencil properties this one is optional: a material without it is still used,
    // with no warning.
    if (Material_HasProperty(e->customMat, s_AlphaClipName.Get()))
        Material_SetFloat(e->customMat, s_AlphaClipName.Get(), e->useAlphaClip ? 1.0f : 0.0f);
    // The keyword is switched explicitly both ways, so the copy does not depend on the state it
    // took over from its base.
    if (e->useAlphaClip)
        Material_EnableKeyword(e->customMat, s_AlphaClipKeyword.Get());
    else
        Material_DisableKeyword(e->customMat, s_AlphaClipKeyword.Get());
    QuarnListAdd(list, e);
    return e->customMat;
}

Material* StencilMaterialCache_Add(Material* baseMat, int32_t stencilId, StencilOp operation,
                                   StencilCompare compareFunction, int32_t colorWriteMask)
{
    return StencilMaterialCache_Add(baseMat, stencilId, operation, compareFunction, colorWriteMask, kAllBits,
                                    kAllBits);
}

// With a count of 2, the first call only lowers it to 1 and the copy lives on; the second lowers
// it to 0, destroys the copy and drops the entry.
void StencilMaterialCache_Remove(Material* customMat)
{
    if (!customMat)
        return;
    QuarnList* list = StencilMaterialCache_Statics()->m_List;
    for (int32_t i = 0; i < list->size; ++i)
    {
        auto* e = QuarnListGet<StencilMaterialCacheEntry*>(list, i);
        if (e->customMat != customMat)
            continue;
        if (--e->count == 0)
        {
            Release(e);
            // Removing shifts the later entries down by one, which does no harm here because the
            // loop ends right after.
            quarn_list_remove_at(list, i);
        }
        return;
    }
}

void StencilMaterialCache_ClearAll()
{
    QuarnList* list = StencilMaterialCache_Statics()->m_List;
    // Counts are ignored. A Remove that arrives later for one of these copies finds no entry and
    // does nothing.
    for (int32_t i = 0; i < list->size; ++i)
        Release(QuarnListGet<StencilMaterialCacheEntry*>(list, i));
    quarn_list_clear(list);
}

void DeclareStencilMaterialCache(QuarnImage* image)
{
    // Each string literal of the file has to be in this list; a new one must be added here as
    // well.
    for (QuarnStringLiteral* literal :
         {&s_UseMaterialAdd, &s_RefName, &s_OpName, &s_CompName, &s_ReadName, &s_WriteName, &s_ColorMaskName,
          &s_AlphaClipName, &s_AlphaClipKeyword})
        literal->Declare();
    QuarnDeclareClass<StencilMaterialCacheEntry>(image, "OrvexEngine.UI", "StencilMaterialCacheEntry")
        .Field("baseMat", &StencilMaterialCacheEntry::baseMat)
        .Field("customMat", &StencilMaterialCacheEntry::customMat)
        .Field("count", &StencilMaterialCacheEntry::count)
        .Field("stencilId", &StencilMaterialCacheEntry::stencilId)
        .Field("operation", &StencilMaterialCacheEntry::operation)
        .Field("compareFunction", &StencilMaterialCacheEntry::compareFunction)
        .Field("readMask", &StencilMaterialCacheEntry::readMask)
        .Field("writeMask", &StencilMaterialCacheEntry::writeMask)
        .Field("useAlphaClip", &StencilMaterialCacheEntry::useAlphaClip)
        .Field("colorMask", &StencilMaterialCacheEntry::colorMask)
        .Method(".ctor", &Entry_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
    // Declared raw because the C++ struct is empty and does not derive from QuarnObject, so the
    // object size is given by hand.
    QuarnClassBuilder cache =
        QuarnDeclareClassRaw(image, "OrvexEngine.UI", "StencilMaterialCache",
                             &QuarnClassOf<StencilMaterialCache>, kQuarnShapeReference, sizeof(QuarnObject));
    // The list's closed type is known only at run time, so the statics are sized here.
    cache.Get()->staticSize = std::max<int32_t>(cache.Get()->staticSize, sizeof(StencilMaterialCacheStatics));
    // Abstract together with sealed is how .NET metadata expresses a static class. The three Add
    // methods share a name and are told apart by their parameters; the obsolete mark applies to
    // the first.
    cache.Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .AddField("m_List", QUARN_OFFSETOF(StencilMaterialCacheStatics, m_List),
                  QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<StencilMaterialCacheEntry>)),
                  kQuarnFieldPrivate | kQuarnFieldStatic)
        .StaticConstructor(&StencilMaterialCache_cctor)
        .StaticMethod("Add", &AddObsolete)
        .MemberAttribute(quarn_corlib().obsoleteAttributeClass, &ObsoleteNote<s_UseMaterialAdd>)
        .StaticMethod("Add", &AddDefaultMasks)
        .StaticMethod("Add", &AddFull)
        .StaticMethod("Remove", &StencilMaterialCache_Remove)
        .StaticMethod("ClearAll", &StencilMaterialCache_ClearAll);
}
} // namespace OrvexEngine::UI
