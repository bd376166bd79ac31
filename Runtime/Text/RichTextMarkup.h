#pragma once
// Rich-text markup: the tags b, i, color, size, material and quad of a text as format
// changes in text order. The tags stay in the text; the layout skips their characters.
#include <cstdint>
#include <vector>

#include "Runtime/Text/TextFormat.h"

namespace TextRendering
{
/// Fills changes with the text's tags; markup that does not nest leaves it empty, so the
/// whole text, tags included, shows as plain text.
void ParseRichTextMarkup(const uint16_t* text, int32_t length, std::vector<TextFormatChange>& changes);
} // namespace TextRendering
