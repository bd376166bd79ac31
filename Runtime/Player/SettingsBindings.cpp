/*
 * Stateless functions that forward each call to the settings, screen, device or tag manager
 * current at that moment. The screen functions need a screen manager to have been created, since
 * they use its reference unchecked.
 */
#include "Runtime/Player/SettingsBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

int32_t QualitySettings_Get_Custom_PropPixelLightCount()
{
    return GetQualitySettings().GetCurrent().pixelLightCount;
}

void QualitySettings_Set_Custom_PropPixelLightCount(int32_t value)
{
    // Changes the active level only, and stores the value without bringing it into a range.
    GetQualitySettings().SetPixelLightCount(value);
}

int32_t QualitySettings_Get_Custom_PropActiveColorSpace()
{
    return GetPlayerSettings().GetEffectiveColorSpace();
}

int32_t Screen_Get_Custom_PropWidth()
{
    return GetScreenManager().GetWidth();
}

int32_t Screen_Get_Custom_PropHeight()
{
    return GetScreenManager().GetHeight();
}

float Screen_Get_Custom_PropDpi()
{
    return GetScreenManager().GetDPI();
}

bool GL_Get_Custom_PropInvertCulling()
{
    return GetGfxDevice().GetInvertCulling();
}

void GL_Set_Custom_PropInvertCulling(bool value)
{
    GetGfxDevice().SetInvertCulling(value);
}

int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    // Without a tag manager the result is 0. The cast keeps the bits, so an ID of -1 is looked up
    // as 4294967295.
    return tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID)) : 0;
}
