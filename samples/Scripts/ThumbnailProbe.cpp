/*
 * Runs its whole job in one pass of Start: the texture is made, applied, encoded, reported and
 * destroyed within a single call, and the script keeps no state. The closing message is declared
 * in DeclareThumbnailProbe along with the class whose Start logs it.
 */
#include "samples/Scripts/ThumbnailProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Texture.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_Done("ThumbnailProbe: done");

void ThumbnailProbe_Start(ThumbnailProbe*)
{
    M::Texture2D* texture = M::Texture2D_ctor(16, 16);
    M::Texture2D_Apply(texture, true, false);
    QuarnArray* jpg = M::Texture2D_EncodeToJPG(texture, 75);
    const int32_t length = jpg ? quarn_array_length(jpg) : 0;
    // A null or one-byte array leaves bytes null, so the log shows 00 00 instead of reading past
    // the data.
    const auto* bytes = length >= 2 ? static_cast<const uint8_t*>(quarn_array_element_address(jpg, 1, 0)) : nullptr;
    char text[128];
    std::snprintf(text, sizeof text, "ThumbnailProbe: JPG of 16 x 16, %d bytes, starting %02X %02X", int(length),
                  bytes ? bytes[0] : 0u, bytes ? bytes[1] : 0u);
    LogFromSampleScript(text);
    // The level's own textures stay what they were.
    M::Object_DestroyImmediate(texture);
    LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclareThumbnailProbe(QuarnImage* image)
{
    s_Done.Declare();
    QuarnDeclareClass<ThumbnailProbe>(image, "", "ThumbnailProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Start", &ThumbnailProbe_Start, kQuarnMethodPrivate);
}
