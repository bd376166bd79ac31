/*
 * Carries font queries to the engine's internal calls and spreads the news of a rebuilt font
 * texture. Queries go straight through a slot accessor, and no result is kept here. Rebuild news
 * takes another path: managed code adds or removes handlers on one static event, and
 * Font_InvokeTextureRebuilt_Internal fires that event and then the font's own callback.
 * DeclareFont registers these entry points with the runtime by name.
 */
#include "Managed/OrvexEngine/Font.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_FONT_INTERNAL_CALLS(X)                                                                         \
    X(GetMaterial, "OrvexEngine.Font::get_material()", Object* (*)(Font*))                                   \
    X(HasCharacterCall, "OrvexEngine.Font::HasCharacter(System.Char)", bool (*)(Font*, char16_t))            \
    X(GetDynamic, "OrvexEngine.Font::get_dynamic()", bool (*)(Font*))                                        \
    X(GetFontSize, "OrvexEngine.Font::get_fontSize()", int32_t (*)(Font*))

namespace
{
ORVEX_FONT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void UpdateTextureRebuilt(FontRebuiltHandler* value, bool remove)
{
    // Adding and removing share this read, combine and store. The combined handler replaces the
    // field's old value, so the change takes effect only with the store.
    FontStatics* statics = Font_Statics();
    statics->textureRebuilt = static_cast<FontRebuiltHandler*>(
        CombineEventHandler(QuarnClassOf<FontRebuiltHandler>, statics->textureRebuilt, value, remove));
}
} // namespace

FontStatics* Font_Statics()
{
    return ReadyStatics<FontStatics, Font>();
}

void Font_add_textureRebuilt(FontRebuiltHandler* value) { UpdateTextureRebuilt(value, false); }
void Font_remove_textureRebuilt(FontRebuiltHandler* value) { UpdateTextureRebuilt(value, true); }

// The static event comes first and receives whatever font was passed. With a null font its
// listeners therefore run with null before the null reference is thrown; only the font's own
// callback needs a real object.
void Font_InvokeTextureRebuilt_Internal(Font* font)
{
    FireEngineCallback(Font_Statics()->textureRebuilt, font);
    if (!font)
        quarn_throw_null_reference();
    FireEngineCallback(font->m_FontTextureRebuiltCallback);
}

Object* Font_get_material(Font* self) { return GetMaterial()(self); }
bool Font_HasCharacter(Font* self, char16_t c) { return HasCharacterCall()(self, c); }
bool Font_get_dynamic(Font* self) { return GetDynamic()(self); }
int32_t Font_get_fontSize(Font* self) { return GetFontSize()(self); }

void DeclareFont(QuarnImage* image)
{
    QuarnClassBuilder font = QuarnDeclareClass<Font>(image, "OrvexEngine", "Font");
    font.Parent(QuarnClassOf<Object>).Flags(kQuarnTypePublic | kQuarnTypeSealed);
    // Both callback types are declared before the fields that are typed by them.
    DeclareEngineCallback<FontTextureRebuiltCallbackTag>(image, font, "OrvexEngine", "FontTextureRebuiltCallback");
    DeclareEngineCallback<FontRebuiltHandlerTag, Font*>(image, font, "OrvexEngine", "FontRebuiltHandler");
    font.Field("m_FontTextureRebuiltCallback", &Font::m_FontTextureRebuiltCallback, kQuarnFieldPrivate)
        .StaticField("textureRebuilt", &FontStatics::textureRebuilt, kQuarnFieldPrivate)
        .StaticMethod("add_textureRebuilt", &Font_add_textureRebuilt)
        .StaticMethod("remove_textureRebuilt", &Font_remove_textureRebuilt)
        .StaticMethod("InvokeTextureRebuilt_Internal", &Font_InvokeTextureRebuilt_Internal, kQuarnMethodPrivate)
        .Method("get_material", &Font_get_material)
        .Method("HasCharacter", &Font_HasCharacter)
        .Method("get_dynamic", &Font_get_dynamic)
        .Method("get_fontSize", &Font_get_fontSize);
}
} // namespace OrvexEngine
