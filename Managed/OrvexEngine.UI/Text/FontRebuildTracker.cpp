/*
 * Maps each watched font to the list of texts drawing with it, so that one handler can pass a
 * font's texture rebuild on to those texts. Watching and unwatching both ask the text for its font
 * at the time of the call, so a text has to be unwatched while it still returns the font it was
 * watched under. The map and the handler live in the class statics, and the map's count decides
 * when the handler is subscribed and unsubscribed.
 */
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"

#include <cstddef>

#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnClass* ClientListClass()
{
    return quarn_list_class(QuarnClassOf<IFontTextureClient>);
}
QuarnClass* TrackedMapClass()
{
    return quarn_dictionary_class(QuarnClassOf<Font>, ClientListClass());
}

void FontRebuildTracker_cctor()
{
    FontRebuildTrackerStatics* s = QuarnStatics<FontRebuildTrackerStatics>(QuarnClassOf<FontRebuildTracker>);
    s->m_Tracked = quarn_dictionary_new(TrackedMapClass(), 0);
    // Kept in the statics because subscribing and unsubscribing pass this same delegate.
    s->m_Handler = static_cast<FontRebuiltHandler*>(quarn_delegate_new_native(
        QuarnClassOf<FontRebuiltHandler>, reinterpret_cast<QuarnMethodPointer>(&FontRebuildTracker_OnFontTextureRebuilt)));
}

Font* FontOf(QuarnObject* text)
{
    // Slot 0 is get_font, the first member declared on the interface below.
    return quarn_call_interface<Font*>(0, QuarnClassOf<IFontTextureClient>, text);
}

int32_t IndexIn(QuarnList* list, QuarnObject* text)
{
    for (int32_t i = 0; i < list->size; ++i)
        if (QuarnListGet<QuarnObject*>(list, i) == text)
            return i;
    // -1 stands for not found; callers test the sign, since index 0 is a valid hit.
    return -1;
}

// The font a text draws with, or null when it has none to watch.
Font* WatchableFontOf(QuarnObject* text)
{
    if (!text)
        return nullptr;
    Font* font = FontOf(text);
    return IsNullObject(font) ? nullptr : font;
}
} // namespace

FontRebuildTrackerStatics* FontRebuildTracker_Statics()
{
    return ReadyStatics<FontRebuildTrackerStatics, FontRebuildTracker>();
}

void FontRebuildTracker_WatchText(QuarnObject* text)
{
    Font* font = WatchableFontOf(text);
    if (!font)
        return;
    FontRebuildTrackerStatics* s = FontRebuildTracker_Statics();
    QuarnList* texts = nullptr;
    if (!quarn_dictionary_try_get_value(s->m_Tracked, &font, &texts))
    {
        // Counted before the new entry goes in: the first font sees 0 and subscribes, a second
        // sees 1 and does not subscribe again.
        if (quarn_dictionary_count(s->m_Tracked) == 0)
            Font_add_textureRebuilt(s->m_Handler);
        texts = quarn_list_new(ClientListClass(), 0);
        QuarnDictionaryAdd(s->m_Tracked, font, texts);
    }
    // Watching the same text twice leaves one entry, so a single unwatch is enough.
    if (IndexIn(texts, text) < 0)
        QuarnListAdd<QuarnObject*>(texts, text);
}

void FontRebuildTracker_UnwatchText(QuarnObject* text)
{
    Font* font = WatchableFontOf(text);
    if (!font)
        return;
    FontRebuildTrackerStatics* s = FontRebuildTracker_Statics();
    QuarnList* texts = nullptr;
    if (!quarn_dictionary_try_get_value(s->m_Tracked, &font, &texts))
        return;
    const int32_t index = IndexIn(texts, text);
    if (index >= 0)
        quarn_list_remove_at(texts, index);
    // With two texts on one font, the first unwatch leaves size 1 and stops here; the second
    // reaches 0 and drops the font.
    if (texts->size != 0)
        return;
    quarn_dictionary_remove(s->m_Tracked, &font);
    // Tested after the removal, mirroring the subscription made before the first add.
    if (quarn_dictionary_count(s->m_Tracked) == 0)
        Font_remove_textureRebuilt(s->m_Handler);
}

void FontRebuildTracker_OnFontTextureRebuilt(Font* font)
{
    FontRebuildTrackerStatics* s = FontRebuildTracker_Statics();
    QuarnList* texts = nullptr;
    if (!font || !quarn_dictionary_try_get_value(s->m_Tracked, &font, &texts))
        return;
    // A text that untracks itself while told shortens the list under the walk.
    for (int32_t i = 0; i < texts->size; ++i)
        quarn_call_interface<void>(1, QuarnClassOf<IFontTextureClient>, QuarnListGet<QuarnObject*>(texts, i));
}

void DeclareFontRebuildTracker(QuarnImage* image)
{
    // Declaration order sets the slot numbers used in the calls above: get_font is 0,
    // FontTextureChanged is 1.
    QuarnDeclareInterface<IFontTextureClient>(image, "OrvexEngine.UI", "IFontTextureClient")
        .Abstract("get_font", QuarnTypeRefOf<Font*>(), {})
        .Abstract("FontTextureChanged", QuarnTypeRefOf<void>(), {});
    // Abstract and sealed together mark a static class. The managed names differ from the C++
    // ones, for example TrackText for WatchText.
    QuarnDeclareClass<FontRebuildTracker>(image, "OrvexEngine.UI", "FontRebuildTracker")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .AddField("m_Tracked", int32_t(offsetof(FontRebuildTrackerStatics, m_Tracked)),
                  QuarnTypeRefOfClass(TrackedMapClass()), kQuarnFieldPrivate | kQuarnFieldStatic)
        .StaticField("m_Handler", &FontRebuildTrackerStatics::m_Handler, kQuarnFieldPrivate)
        .StaticConstructor(&FontRebuildTracker_cctor)
        .StaticMethod("TrackText", &FontRebuildTracker_WatchText)
        .StaticMethod("UntrackText", &FontRebuildTracker_UnwatchText)
        .StaticMethod("RebuildForFont", &FontRebuildTracker_OnFontTextureRebuilt);
}
} // namespace OrvexEngine::UI
