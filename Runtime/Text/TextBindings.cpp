#include "Runtime/Text/TextBindings.h"

#include <cstring>
#include <new>

#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/NativeTextGenerator.h"

using TextRendering::NativeTextGenerator;

namespace
{
constexpr const char* kEngineAssembly = "OrvexEngine.dll";
TextRenderingScriptingClasses* s_Classes = nullptr;

void LookUpTextRenderingScriptingClasses()
{
    if (!s_Classes)
        s_Classes = ORVEX_NEW(TextRenderingScriptingClasses, kMemScriptManager)();
    s_Classes->characterInfo = FindScriptingClass(kEngineAssembly, "OrvexEngine", "CharacterInfo");
    s_Classes->fontInvokeTextureRebuilt =
        FindScriptingMethod(kEngineAssembly, "OrvexEngine", "Font", "InvokeTextureRebuilt_Internal");
    s_Classes->textGenerator = FindScriptingClass(kEngineAssembly, "OrvexEngine", "TextGenerator");
    s_Classes->uiCharInfo = FindScriptingClass(kEngineAssembly, "OrvexEngine", "UICharInfo");
    s_Classes->uiLineInfo = FindScriptingClass(kEngineAssembly, "OrvexEngine", "UILineInfo");
    s_Classes->uiVertex = FindScriptingClass(kEngineAssembly, "OrvexEngine", "UIVertex");
}

void ForgetTextRenderingScriptingClasses()
{
    ORVEX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

NativeTextGenerator*& NativeField(ScriptingObjectPtr managed)
{
    return *reinterpret_cast<NativeTextGenerator**>(reinterpret_cast<char*>(managed) + 16);
}

NativeTextGenerator& Guarded(ScriptingObjectPtr managed)
{
    NativeTextGenerator* generator = managed ? NativeField(managed) : nullptr;
    if (!generator)
        RaiseNullReferenceException("GetRef");
    return *generator;
}

Font& ResolveFont(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Font>(self);
}

/// Copies the records into the list, replacing its backing array only when it is too small.
template <class Record>
void FillList(ScriptingObjectPtr list, const dynamic_array<Record>& records,
              ScriptingClassPtr TextRenderingScriptingClasses::*klass)
{
    QuarnList* results = reinterpret_cast<QuarnList*>(list);
    const int32_t count = int32_t(records.size());
    if (GetScriptingArrayLength(results->items) < count)
        results->items = NewScriptingArray(GetTextRenderingScriptingClasses().*klass, sizeof(Record), count);
    if (count > 0)
        std::memcpy(GetScriptingArrayElementPtr(results->items, 0, sizeof(Record)), records.data(),
                    size_t(count) * sizeof(Record));
    results->size = count;
    results->version++;
}

void RequireList(ScriptingObjectPtr list)
{
    if (!list)
        RaiseArgumentException("The results list cannot be null");
}
} // namespace

const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    if (!s_Classes)
    {
        LookUpTextRenderingScriptingClasses();
        RegisterScriptingClassCallbacks(&LookUpTextRenderingScriptingClasses, &ForgetTextRenderingScriptingClasses);
    }
    return *s_Classes;
}

void GUIText_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIText& text = *ResolveScriptingWrapper<GUIText>(self);
    const std::string utf8 = ScriptingStringToUTF8(value);
    text.SetText(EngineString(utf8.data(), utf8.size()));
}

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(static_cast<Orvex::Material*>(ResolveFont(self).m_DefaultMaterial));
}

bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, uint16_t c)
{
    return ResolveFont(self).ContainsCharacter(c, 0, 0);
}

bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self)
{
    return ResolveFont(self).IsDynamic();
}

int32_t Font_Get_Custom_PropFontSize(ScriptingObjectPtr self)
{
    return ResolveFont(self).m_FontSize;
}

void TextGenerator_CUSTOM_Init(ScriptingObjectPtr self)
{
    RequireScriptingArgument(self);
    void* memory = MallocWithLabel(sizeof(NativeTextGenerator), alignof(NativeTextGenerator), kMemFont, 0,
                                   __FILE__, __LINE__);
    NativeField(self) = new (memory) NativeTextGenerator();
}

void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectPtr self)
{
    if (!self)
        return;
    NativeTextGenerator* generator = NativeField(self);
    if (!generator)
        return;
    NativeField(self) = nullptr;
    generator->~NativeTextGenerator();
    FreeWithLabel(generator, kMemFont);
}

bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectPtr self, ScriptingStringPtr str, ScriptingObjectPtr font, const ColorRGBAf* color,
    int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit,
    int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
    bool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
    bool generateOutOfBounds, bool alignByGeometry)
{
    NativeTextGenerator& generator = Guarded(self);
    TextRendering::TextGeneratorSettings s;
    if (color)
        s.color = ColorRGBA32(*color);
    s.fontSize = fontSize;
    s.scaleFactor = scaleFactor;
    s.lineSpacing = lineSpacing;
    s.fontStyle = style;
    s.richText = richText;
    s.bestFit = resizeTextForBestFit;
    s.minSize = resizeTextMinSize;
    s.maxSize = resizeTextMaxSize;
    s.verticalOverflow = verticalOverflow;
    s.horizontalOverflow = horizontalOverflow;
    s.updateBounds = updateBounds;
    s.anchor = anchor;
    s.extents = Vector2f(extentsX, extentsY);
    s.pivot = Vector2f(pivotX, pivotY);
    s.generateOutOfBounds = generateOutOfBounds;
    s.alignByGeometry = alignByGeometry;
    Font* native = static_cast<Font*>(GetCachedPtrFromScriptingObject(font));
    generator.Populate(ScriptingStringToUTF8(str), native, s);
    return generator.generated;
}

void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* value)
{
    const NativeTextGenerator& generator = Guarded(self);
    if (value)
        *value = Rectf(0.0f, 0.0f, generator.extents.x, generator.extents.y);
}

int32_t TextGenerator_Get_Custom_PropVertexCount(ScriptingObjectPtr self)
{
    return Guarded(self).GetVertexCount();
}

int32_t TextGenerator_Get_Custom_PropLineCount(ScriptingObjectPtr self)
{
    return Guarded(self).GetLineCount();
}

void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    RequireList(list);
    FillList(list, Guarded(self).vertices, &TextRenderingScriptingClasses::uiVertex);
}

void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    RequireList(list);
    FillList(list, Guarded(self).characters, &TextRenderingScriptingClasses::uiCharInfo);
}

void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    RequireList(list);
    FillList(list, Guarded(self).lines, &TextRenderingScriptingClasses::uiLineInfo);
}
