#pragma once
// The engine's nine alignments, row-major from the top; stored as their int32 number.
#include <cstdint>

namespace OrvexEngine::UI
{
enum class TextAnchor : int32_t
{
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8,
};
} // namespace OrvexEngine::UI
