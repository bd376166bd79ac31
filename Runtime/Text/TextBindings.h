#pragma once
// The internal calls of OrvexEngine.GUIText, OrvexEngine.Font and OrvexEngine.TextGenerator, and the managed
// classes and method the text side looks up by name. A managed TextGenerator holds its
// NativeTextGenerator's address in its first field; the calls raise NullReferenceException
// "GetRef" without one.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct ColorRGBAf;
struct Rectf;

struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo = nullptr;
    ScriptingMethodPtr fontInvokeTextureRebuilt;
    ScriptingClassPtr textGenerator = nullptr;
    ScriptingClassPtr uiCharInfo = nullptr;
    ScriptingClassPtr uiLineInfo = nullptr;
    ScriptingClassPtr uiVertex = nullptr;
};
/// Built at the first call, again after every load of the script assemblies.
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();

/// Sets the GUIText's text to the string's UTF-8 form.
void GUIText_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr value);
ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self);
bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, uint16_t c);
bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self);
int32_t Font_Get_Custom_PropFontSize(ScriptingObjectPtr self);

void TextGenerator_CUSTOM_Init(ScriptingObjectPtr self);
/// Clears the script object's pointer after freeing, so a second Dispose does nothing.
void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectPtr self);
bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectPtr self, ScriptingStringPtr str, ScriptingObjectPtr font, const ColorRGBAf* color,
    int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit,
    int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
    bool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
    bool generateOutOfBounds, bool alignByGeometry);
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* value);
int32_t TextGenerator_Get_Custom_PropVertexCount(ScriptingObjectPtr self);
int32_t TextGenerator_Get_Custom_PropLineCount(ScriptingObjectPtr self);
/// A null list raises ArgumentException "The results list cannot be null" first.
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
