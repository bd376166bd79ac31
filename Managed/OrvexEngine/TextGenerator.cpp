/*
 * Turns a string and its settings into generated text through engine internal calls, and keeps the
 * last request so that an identical one costs nothing. Populate compares the request with the
 * stored one and, on a mismatch, records it, marks the three lists stale, corrects the settings
 * for fonts that are not dynamic and runs the native generator. The list getters then fill each
 * list on first use, while the extents and counts are read from the engine on each call. The
 * preferred size methods also go through Populate, so they replace the stored request and result.
 */
#include "Managed/OrvexEngine/TextGenerator.h"

#include <algorithm>

#include "Managed/OrvexEngine/ByAddress.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/UICharInfo.h"
#include "Managed/OrvexEngine/UILineInfo.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
using PopulateCall = bool (*)(TextGenerator*, QuarnString*, Font*, Color*, int32_t, float, float, int32_t, bool, bool,
                              int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool,
                              bool);

// slot, name, signature
#define ORVEX_TEXT_GENERATOR_INTERNAL_CALLS(X)                                                               \
    X(InitCall, "OrvexEngine.TextGenerator::Init()", void (*)(TextGenerator*))                               \
    X(DisposeCall, "OrvexEngine.TextGenerator::Dispose_cpp()", void (*)(TextGenerator*))                     \
    X(PopulateInternal,                                                                                      \
      "OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(OrvexEngine.TextGenerator,"            \
      "System.String,OrvexEngine.Font,OrvexEngine.Color&,System.Int32,System.Single,System.Single,"          \
      "OrvexEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"          \
      "System.Int32,System.Boolean,OrvexEngine.TextAnchor,System.Single,System.Single,System.Single,"        \
      "System.Single,System.Boolean,System.Boolean)",                                                        \
      PopulateCall)                                                                                          \
    X(InternalGetRectExtents, "OrvexEngine.TextGenerator::INTERNAL_get_rectExtents(OrvexEngine.Rect&)",      \
      void (*)(TextGenerator*, Rect*))                                                                       \
    X(GetVertexCount, "OrvexEngine.TextGenerator::get_vertexCount()", int32_t (*)(TextGenerator*))           \
    X(GetLineCount, "OrvexEngine.TextGenerator::get_lineCount()", int32_t (*)(TextGenerator*))               \
    X(GetVerticesInternal, "OrvexEngine.TextGenerator::GetVerticesInternal(System.Object)",                  \
      void (*)(TextGenerator*, QuarnObject*))                                                                \
    X(GetCharactersInternal, "OrvexEngine.TextGenerator::GetCharactersInternal(System.Object)",              \
      void (*)(TextGenerator*, QuarnObject*))                                                                \
    X(GetLinesInternal, "OrvexEngine.TextGenerator::GetLinesInternal(System.Object)",                        \
      void (*)(TextGenerator*, QuarnObject*))

namespace
{
// Expands the table above into one accessor per row. An accessor returns the function pointer,
// hence the double call in uses such as InitCall()(self).
ORVEX_TEXT_GENERATOR_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

QuarnStringLiteral s_StaticSizeWarning(
    "Font size and style overrides are only supported for dynamic fonts.");
// Both literals are declared in DeclareTextGenerator and fetched in ValidatedSettings; a new
// warning text needs both steps.
QuarnStringLiteral s_StaticBestFitWarning("Best fit is only supported for dynamic fonts.");

// Writes through a pointer instead of returning a Rect, which is the shape ReadByAddress needs in
// TextGenerator_get_rectExtents.
void INTERNAL_get_rectExtents(TextGenerator* self, Rect* value) { InternalGetRectExtents()(self, value); }

// The parameter order must match PopulateCall and the signature string, and it differs from the
// field order of TextGenerationParams: scaleFactor comes before lineSpacing, and
// generateOutOfBounds before alignByGeometry. Neighbours often share a type, so swapped arguments
// would still compile. The style and anchor enums cross as int32_t, and the colour crosses by
// address.
bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator* self, QuarnString* str, Font* font, Color* color,
                                         int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                                         bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
                                         int32_t resizeTextMaxSize, int32_t verticalOverflow,
                                         int32_t horizontalOverflow, bool updateBounds, int32_t anchor,
                                         float extentsX, float extentsY, float pivotX, float pivotY,
                                         bool generateOutOfBounds, bool alignByGeometry)
{
    return PopulateInternal()(self, str, font, color, fontSize, scaleFactor, lineSpacing, style, richText,
                              resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, verticalOverflow,
                              horizontalOverflow, updateBounds, anchor, extentsX, extentsY, pivotX, pivotY,
                              generateOutOfBounds, alignByGeometry);
}

// Works on its own copy and returns it, so the caller's settings stay as requested. For a font
// that is not dynamic, size 14, style 1 and best fit on become 0, 0 and off, with two warnings
// logged. The best fit size limits pass through unchanged.
TextGenerationParams ValidatedSettings(TextGenerationParams settings)
{
    // A null font takes the same path as one that is not dynamic; testing it first keeps null out
    // of Font_get_dynamic.
    if (settings.font && Font_get_dynamic(settings.font))
        return settings;
    // Size and style share one warning, so overriding both logs it once.
    if (settings.fontSize != 0 || settings.fontStyle != 0)
    {
        Debug_LogWarning(s_StaticSizeWarning.Get());
        settings.fontSize = 0;
        settings.fontStyle = 0;
    }
    if (settings.resizeTextForBestFit)
    {
        Debug_LogWarning(s_StaticBestFitWarning.Get());
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

// Generates without looking at the stored request. TextGenerator_Populate is the entry that checks
// for reuse first.
bool PopulateAlways(TextGenerator* self, QuarnString* str, const TextGenerationParams& settings)
{
    self->m_LastString = str;
    self->m_HasGenerated = true;
    // The lists still hold the previous text. Clearing the flags makes each getter fetch again,
    // and a list nobody reads is never fetched.
    self->m_CachedVerts = false;
    self->m_CachedCharacters = false;
    self->m_CachedLines = false;
    // The settings are stored as requested, before correction. Storing the corrected ones would
    // make a repeated request with size 14 on a font that is not dynamic compare against 0, so it
    // would regenerate and warn each time.
    self->m_LastSettings = settings;
    TextGenerationParams v = ValidatedSettings(settings);
    // A false result is kept as well: repeating the same request returns false without another
    // attempt until TextGenerator_Invalidate is called or a different request comes in.
    self->m_LastValid = INTERNAL_CALL_Populate_Internal_cpp(
        self, str, v.font, &v.color, v.fontSize, v.scaleFactor, v.lineSpacing, v.fontStyle, v.richText,
        v.resizeTextForBestFit, v.resizeTextMinSize, v.resizeTextMaxSize, v.verticalOverflow, v.horizontalOverflow,
        v.updateBounds, v.textAnchor, v.generationExtents.x, v.generationExtents.y, v.pivot.x, v.pivot.y,
        v.generateOutOfBounds, v.alignByGeometry);
    return self->m_LastValid;
}

// Returns the same list object on each call, so a caller that holds on to it sees its contents
// change when a later request is read. The flag is set only after the fill returns.
QuarnList* FilledOnce(TextGenerator* self, QuarnList* list, bool* cached, void (*fill)(TextGenerator*, QuarnObject*))
{
    if (!*cached)
    {
        fill(self, list);
        *cached = true;
    }
    return list;
}

// These wrappers give the internal calls ordinary function addresses, used both as the fill
// argument of FilledOnce and for registration.
void GetVerticesInternalMember(TextGenerator* self, QuarnObject* list) { GetVerticesInternal()(self, list); }
void GetCharactersInternalMember(TextGenerator* self, QuarnObject* list) { GetCharactersInternal()(self, list); }
void GetLinesInternalMember(TextGenerator* self, QuarnObject* list) { GetLinesInternal()(self, list); }
void InitMember(TextGenerator* self) { InitCall()(self); }
void DisposeCppMember(TextGenerator* self) { DisposeCall()(self); }
// Declared to the runtime as objects: the closed list classes are made at run time.
QuarnObject* VertsMember(TextGenerator* self) { return TextGenerator_get_verts(self); }
QuarnObject* CharactersMember(TextGenerator* self) { return TextGenerator_get_characters(self); }
QuarnObject* LinesMember(TextGenerator* self) { return TextGenerator_get_lines(self); }
// The constructor is overloaded, so each registered entry needs a wrapper that picks one overload.
void CtorDefault(TextGenerator* self) { TextGenerator_ctor(self); }
void CtorCapacity(TextGenerator* self, int32_t capacity) { TextGenerator_ctor(self, capacity); }
} // namespace

void TextGenerator_ctor(TextGenerator* self)
{
    TextGenerator_ctor(self, 50);
}

// The capacity counts characters, with room for one extra and four vertices for each. The default
// of 50 gives 204 vertices and 51 characters; the line list starts at 20 whatever the capacity.
void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity)
{
    self->m_Verts = quarn_list_new(quarn_list_class(QuarnClassOf<UIVertex>), (initialCapacity + 1) * 4);
    self->m_Characters = quarn_list_new(quarn_list_class(QuarnClassOf<UICharInfo>), initialCapacity + 1);
    self->m_Lines = quarn_list_new(quarn_list_class(QuarnClassOf<UILineInfo>), 20);
    InitCall()(self);
}

void TextGenerator_Dispose(TextGenerator* self)
{
    DisposeCall()(self);
}

// Passes the same release function that an explicit Dispose runs, so both routes free the native
// side in one way.
void TextGenerator_Finalize(TextGenerator* self)
{
    FinalizeAfterRelease(self, &TextGenerator_Dispose);
}

// Only forces the next Populate to regenerate. The lists, their flags and the last string stay as
// they are until then, so the getters keep returning the old text.
void TextGenerator_Invalidate(TextGenerator* self)
{
    self->m_HasGenerated = false;
}

bool TextGenerator_Populate(TextGenerator* self, QuarnString* str, TextGenerationParams settings)
{
    // The flag is tested first because the stored string and settings mean nothing before the
    // first generation. A match leaves the stored settings untouched, so small float differences
    // are measured against the request that was generated and cannot build up over repeated calls.
    if (self->m_HasGenerated && quarn_string_equals(str, self->m_LastString) &&
        TextGenerationParams_Equals(&settings, &self->m_LastSettings))
        return self->m_LastValid;
    return PopulateAlways(self, str, settings);
}

// Changes its own copy of the settings, then measures by generating. The measurement becomes the
// current result, so lists read afterwards belong to it and not to an earlier Populate.
float TextGenerator_GetPreferredWidth(TextGenerator* self, QuarnString* str, TextGenerationParams settings)
{
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    TextGenerator_Populate(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Width;
}

// Unlike the width, this keeps the caller's horizontalOverflow, so that setting can still affect
// the height. If it is already 1, asking for width and then height with the same input generates
// once, because both build equal settings.
float TextGenerator_GetPreferredHeight(TextGenerator* self, QuarnString* str, TextGenerationParams settings)
{
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    TextGenerator_Populate(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Height;
}

Rect TextGenerator_get_rectExtents(TextGenerator* self) { return ReadByAddress(&INTERNAL_get_rectExtents, self); }

QuarnList* TextGenerator_get_verts(TextGenerator* self)
{
    return FilledOnce(self, self->m_Verts, &self->m_CachedVerts, &GetVerticesInternalMember);
}
QuarnList* TextGenerator_get_characters(TextGenerator* self)
{
    return FilledOnce(self, self->m_Characters, &self->m_CachedCharacters, &GetCharactersInternalMember);
}
QuarnList* TextGenerator_get_lines(TextGenerator* self)
{
    return FilledOnce(self, self->m_Lines, &self->m_CachedLines, &GetLinesInternalMember);
}

int32_t TextGenerator_get_vertexCount(TextGenerator* self) { return GetVertexCount()(self); }
int32_t TextGenerator_get_lineCount(TextGenerator* self) { return GetLineCount()(self); }

// Derives the count from the vertices, four per character after setting four aside. With 24
// vertices and a string of 10, (24 - 4) / 4 gives 5. With no vertices the quotient is -1, which is
// raised to 0, and the string length caps the result from above.
int32_t TextGenerator_get_characterCountVisible(TextGenerator* self)
{
    if (!self->m_LastString || quarn_string_length(self->m_LastString) == 0)
        return 0;
    return std::min(quarn_string_length(self->m_LastString),
                    std::max(0, (TextGenerator_get_vertexCount(self) - 4) / 4));
}

void DeclareTextGenerator(QuarnImage* image)
{
    s_StaticSizeWarning.Declare();
    s_StaticBestFitWarning.Declare();
    using G = TextGenerator;
    // The three list fields are given by offset and an explicit type, since a QuarnList pointer
    // does not tell the runtime the element type. Other fields take theirs from the member
    // pointer.
    QuarnDeclareClass<G>(image, "OrvexEngine", "TextGenerator")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("m_Ptr", &G::m_Ptr, kQuarnFieldPrivate)
        .Field("m_LastString", &G::m_LastString, kQuarnFieldPrivate)
        .Field("m_LastSettings", &G::m_LastSettings, kQuarnFieldPrivate)
        .Field("m_HasGenerated", &G::m_HasGenerated, kQuarnFieldPrivate)
        .Field("m_LastValid", &G::m_LastValid, kQuarnFieldPrivate)
        .Field("m_Verts", QUARN_OFFSETOF(G, m_Verts), QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIVertex>)),
               kQuarnFieldPrivate)
        .Field("m_Characters", QUARN_OFFSETOF(G, m_Characters),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UICharInfo>)), kQuarnFieldPrivate)
        .Field("m_Lines", QUARN_OFFSETOF(G, m_Lines), QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UILineInfo>)),
               kQuarnFieldPrivate)
        .Field("m_CachedVerts", &G::m_CachedVerts, kQuarnFieldPrivate)
        .Field("m_CachedCharacters", &G::m_CachedCharacters, kQuarnFieldPrivate)
        .Field("m_CachedLines", &G::m_CachedLines, kQuarnFieldPrivate)
        .Method(".ctor", &CtorDefault)
        .Method(".ctor", &CtorCapacity)
        .Method("Init", &InitMember, kQuarnMethodPrivate)
        .Method("Dispose_cpp", &DisposeCppMember, kQuarnMethodPrivate)
        .Method("Dispose", &TextGenerator_Dispose)
        .Virtual("Finalize", &TextGenerator_Finalize, kQuarnMethodFamily)
        .Method("Invalidate", &TextGenerator_Invalidate)
        .Method("Populate", &TextGenerator_Populate)
        .Method("GetPreferredWidth", &TextGenerator_GetPreferredWidth)
        .Method("GetPreferredHeight", &TextGenerator_GetPreferredHeight)
        .Method("get_rectExtents", &TextGenerator_get_rectExtents)
        .Method("INTERNAL_get_rectExtents", &INTERNAL_get_rectExtents, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Populate_Internal_cpp", &INTERNAL_CALL_Populate_Internal_cpp, kQuarnMethodPrivate)
        .Method("get_verts", &VertsMember)
        .Method("get_characters", &CharactersMember)
        .Method("get_lines", &LinesMember)
        .Method("get_vertexCount", &TextGenerator_get_vertexCount)
        .Method("get_lineCount", &TextGenerator_get_lineCount)
        .Method("get_characterCountVisible", &TextGenerator_get_characterCountVisible)
        .Method("GetVerticesInternal", &GetVerticesInternalMember, kQuarnMethodPrivate)
        .Method("GetCharactersInternal", &GetCharactersInternalMember, kQuarnMethodPrivate)
        .Method("GetLinesInternal", &GetLinesInternalMember, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
