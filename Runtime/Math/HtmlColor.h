#pragma once
// Colour names and "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" strings.
#include "Runtime/Math/Color.h"

/// On failure out holds what was decoded so far (opaque white when nothing was).
bool ParseHtmlColor(const char* text, ColorRGBA32& out);
