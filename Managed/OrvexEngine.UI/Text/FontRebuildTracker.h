#pragma once
// OrvexEngine.UI.FontRebuildTracker: which texts use which font, so that a dynamic font's
// texture rebuild tells each of them that its glyph coordinates changed. Subscribed to the
// fonts' texture-rebuilt event exactly while it tracks at least one font.
#include "Managed/OrvexEngine/Font.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// What the tracker needs of a text graphic. Slots: get_font, FontTextureChanged.
struct IFontTextureClient;

struct FontRebuildTracker : QuarnObject
{
};
struct FontRebuildTrackerStatics
{
    QuarnDictionary* m_Tracked; ///< Font -> List of IFontTextureClient
    FontRebuiltHandler* m_Handler; ///< OnFontTextureRebuilt, made once
};

/// Null texts and texts without a font are ignored; a text is held once per font.
void FontRebuildTracker_WatchText(QuarnObject* text);
void FontRebuildTracker_UnwatchText(QuarnObject* text);
/// The texture-rebuilt handler: every text of the font, by index below the current count.
void FontRebuildTracker_OnFontTextureRebuilt(Font* font);
FontRebuildTrackerStatics* FontRebuildTracker_Statics();

void DeclareFontRebuildTracker(QuarnImage* image);
} // namespace OrvexEngine::UI
