#pragma once
// The font lines of a sample description: "family = NAME" embeds the installed file of that
// family (found through fontconfig when the data is built) in a dynamic font.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

namespace TextRendering
{
class Font;
}

bool IsSampleFontField(const std::string& path);
/// Makes the font dynamic over the family's file: names default to the font's own name and
/// the size to 16; its texture becomes an empty 256 × 256 Alpha8 image.
bool BuildSampleFont(TextRendering::Font& font, const std::vector<SampleFieldLine>& fields,
                     std::string& error);
