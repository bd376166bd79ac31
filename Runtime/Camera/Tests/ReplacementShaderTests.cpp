/*
 * Checks which sub-shader index FindReplacementSubShader returns, from no replacement shader at
 * all to a tag value that nothing matches. Fill builds each shader from a list of tag values, so
 * an index in the expectations is a position in that list.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Camera/ReplacementShader.h"
#include "Runtime/Shaders/LumericShader.h"

namespace
{
constexpr int32_t kRenderType = 7;

// A shader whose sub-shaders carry the given RenderType values (-1: no such tag).
void Fill(Lumeric::ParsedShader& shader, std::initializer_list<int32_t> renderTypes)
{
    for (int32_t value : renderTypes)
    {
        Lumeric::SubShader* sub = ORVEX_NEW(Lumeric::SubShader, kMemShader)();
        if (value >= 0)
            sub->tags[kRenderType] = value;
        shader.subShaders.push_back(sub);
    }
}
} // namespace

TEST(ReplacementShader, ChoosesTheSubShaderAReplacementPassDrawsWith)
{
    Lumeric::ParsedShader material, withoutTag, replacement;
    Fill(material, {11, 12});
    // Makes 12 the value looked up by default; the first sub-shader's 11 occurs nowhere in the
    // replacement.
    material.activeSubShader = 1;
    Fill(withoutTag, {-1});
    Fill(replacement, {10, 12, 12});

    EXPECT_EQ(FindReplacementSubShader(material, nullptr, -1, -1), 1) << "no replacement: the active sub-shader";
    EXPECT_EQ(FindReplacementSubShader(material, &replacement, -1, -1), 0) << "no tag: the first";
    EXPECT_EQ(FindReplacementSubShader(material, &replacement, kRenderType, -1), 1)
        << "the active sub-shader's value 12, first matched at 1";
    // A last argument other than -1 replaces the active sub-shader's value: 10 matches position 0
    // although the active one carries 12.
    EXPECT_EQ(FindReplacementSubShader(material, &replacement, kRenderType, 10), 0) << "the material's own value";
    EXPECT_EQ(FindReplacementSubShader(material, &replacement, kRenderType, 99), -1) << "no sub-shader matches";
    EXPECT_EQ(FindReplacementSubShader(withoutTag, &replacement, kRenderType, -1), -1)
        << "the material's shader lacks the tag: not drawn";
}
