#pragma once
// OrvexEngine.Font: a font asset's queries, and the hooks through which the text module
// announces that a dynamic font's texture was rebuilt.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct FontTextureRebuiltCallbackTag;
/// Font.FontTextureRebuiltCallback (no arguments): the font's own callback.
using FontTextureRebuiltCallback = EngineCallback<FontTextureRebuiltCallbackTag>;

struct Font : Object
{
    FontTextureRebuiltCallback* m_FontTextureRebuiltCallback;
};

struct FontRebuiltHandlerTag;
/// The static event's type: takes the rebuilt font. The runtime has no generic Action.
using FontRebuiltHandler = EngineCallback<FontRebuiltHandlerTag, Font*>;

struct FontStatics
{
    FontRebuiltHandler* textureRebuilt;
};
FontStatics* Font_Statics();

void Font_add_textureRebuilt(FontRebuiltHandler* value);
void Font_remove_textureRebuilt(FontRebuiltHandler* value);
/// Called by the text module after it rebuilt the font's texture.
void Font_InvokeTextureRebuilt_Internal(Font* font);

Object* Font_get_material(Font* self);
bool Font_HasCharacter(Font* self, char16_t c);
bool Font_get_dynamic(Font* self);
int32_t Font_get_fontSize(Font* self);

void DeclareFont(QuarnImage* image);
} // namespace OrvexEngine
