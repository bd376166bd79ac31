/*
 * Chooses the shadow shader variants of a pass by rewriting the shadow bits in word 0 of its
 * keyword set, leaving the bits outside that range as they were. Both functions read the word,
 * edit a local copy and store it once.
 */
#include "Runtime/Camera/Lighting/ShadowKeywords.h"

#include <cstdint>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr uint64_t Bit(int index) { return uint64_t(1) << index; }
constexpr int kOff = 5, kDepth = 6, kScreen = 7, kCube = 8, kSoft = 9, kSplitSpheres = 10, kNative = 11;
} // namespace

void SetupShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace,
                         bool softAllowed)
{
    uint64_t word = keywords.GetWord(0) & ~(Bit(kOff) | Bit(kSoft) | Bit(kNative));
    if (shadowType == 2 && softAllowed)
        word |= Bit(kSoft);
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality && quality->GetCurrent().shadowProjection == 1 && shadowType != 0 && lightType == 1)
        word |= Bit(kSplitSpheres);
    else
        word &= ~(Bit(kOff) | Bit(kSplitSpheres) | Bit(kNative));
    // Exactly one of the depth, screen and cube bits is set below, so the previous choice has to
    // go first: a set last used for a point light would otherwise keep its cube bit.
    word &= ~(Bit(kOff) | Bit(kDepth) | Bit(kScreen) | Bit(kCube) | Bit(kNative));
    const bool native = GetGraphicsCaps().hasNativeShadowMap;
    if (screenSpace)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        word |= Bit(kScreen);
        if (native && !(settings && settings->UseScreenSpaceShadows()))
            word |= Bit(kNative);
    }
    else if (lightType == 2)
    {
        word |= Bit(kCube);
    }
    else
    {
        word |= Bit(kDepth);
        if (native)
            word |= Bit(kNative);
    }
    keywords.SetWord(0, word);
}

void ClearLightKeywords(ShaderKeywordSet& keywords)
{
    uint64_t word = keywords.GetWord(0);
    // Bit 12 has no constant here; SetShadowMatrices sets or clears it later.
    for (int bit = kOff; bit <= 12; ++bit)
        word &= ~Bit(bit);
    keywords.SetWord(0, word | Bit(kOff));
}
