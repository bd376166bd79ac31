#pragma once
// The sub-shader a replacement pass renders an object with.
#include <cstdint>

namespace Lumeric
{
class ParsedShader;
}

/// Without a replacement shader: the shader's active sub-shader. With one and a tag id below
/// 0: sub-shader 0. Otherwise the first sub-shader of the replacement whose tag has the
/// object's value (a negative value is read from the shader's active sub-shader); -1 when
/// the object has no such tag or no sub-shader matches, and the object is not drawn.
int32_t FindReplacementSubShader(const Lumeric::ParsedShader& shader, const Lumeric::ParsedShader* replacement,
                                 int32_t tagId, int32_t tagValue);
