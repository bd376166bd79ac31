#pragma once
// OrvexEngine.GUISkin: a default font, twenty built-in styles, custom styles and the text-editing
// settings, with a table that finds a style by name regardless of case.
#include <cstdint>

#include "Managed/OrvexEngine/GUISettings.h"
#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnDictionary.h"

namespace OrvexEngine
{
struct Font;
struct GUIStyle;

constexpr int32_t kGUISkinBuiltinStyleCount = 20;

struct GUISkin : ScriptableObject
{
    Font* m_Font;
    GUIStyle* m_Builtin[kGUISkinBuiltinStyleCount];
    QuarnArray* m_CustomStyles; ///< GUIStyle[]
    GUISettings* m_Settings;
    QuarnDictionary* m_Styles; ///< upper-cased name -> GUIStyle; null until first needed
};

/// GUISkinChangedCallback: no arguments, no result.
struct GUISkinChangedCallback : QuarnDelegate
{
};

struct GUISkinStatics
{
    GUIStyle* s_Error;
    GUISkinChangedCallback* m_SkinChanged;
    GUISkin* current;
};

/// The fixed name of built-in slot index.
const char* GUISkin_BuiltinStyleName(int32_t index);

GUISkinStatics* GUISkin_Statics();
GUISkin* GUISkin_new();
Font* GUISkin_get_font(GUISkin* self);
void GUISkin_set_font(GUISkin* self, Font* value);
GUIStyle* GUISkin_GetBuiltin(GUISkin* self, int32_t index);
void GUISkin_SetBuiltin(GUISkin* self, int32_t index, GUIStyle* value);
QuarnArray* GUISkin_get_customStyles(GUISkin* self);
void GUISkin_set_customStyles(GUISkin* self, QuarnArray* value);
GUISettings* GUISkin_get_settings(GUISkin* self);
GUIStyle* GUISkin_get_error();
void GUISkin_Apply(GUISkin* self);
void GUISkin_BuildStyleCache(GUISkin* self);
GUIStyle* GUISkin_FindStyle(GUISkin* self, QuarnString* styleName);
GUIStyle* GUISkin_GetStyle(GUISkin* self, QuarnString* styleName);
void GUISkin_Activate(GUISkin* self);
/// The table's styles (the table built first when missing), as a GUIStyle[].
QuarnArray* GUISkin_Styles(GUISkin* self);

void DeclareGUISkin(QuarnImage* image);
} // namespace OrvexEngine
