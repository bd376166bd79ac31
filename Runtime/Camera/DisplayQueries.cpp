#include "Runtime/Camera/DisplayQueries.h"

#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ScreenManager.h"

int GetDisplayCount()
{
    const auto count = GetPlayerServices().getDisplayCount;
    return count ? count() : 1;
}

bool GetDisplayRenderingSize(int displayIndex, int& width, int& height)
{
    if (displayIndex < 0 || displayIndex > 7 || displayIndex >= GetDisplayCount())
        return false;
    // Further displays would report their own surfaces; the shell connects only the first.
    const ScreenManager* screen = GetScreenManagerPtr();
    if (displayIndex != 0 || !screen)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}
