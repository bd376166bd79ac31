/*
 * Answers how many displays there are and how large they render: display 0 is read from the screen
 * manager, the rest comes from optional functions in the player services.
 */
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
    if (displayIndex != 0)
    {
        // Another display's own surface, made by the shell when it is first asked.
        const auto size = GetPlayerServices().getDisplayRenderingSize;
        // A missing size function counts as failure and leaves width and height untouched.
        return size && size(displayIndex, width, height);
    }
    const ScreenManager* screen = GetScreenManagerPtr();
    if (!screen)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}
