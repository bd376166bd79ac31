#pragma once
// CanvasLabel: at Start lays "HELLO" out with a TextGenerator in its font at 32 pixels, white,
// anchored upper left inside its RectTransform, and hands the quads to its CanvasRenderer as
// a mesh with the font's texture and the default UI material.
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/TextGenerator.h"

namespace samples
{
struct CanvasLabel : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Font* font;
    OrvexEngine::TextGenerator* generator; ///< not serialized: kept for the label's lifetime
};
} // namespace samples

void DeclareCanvasLabel(QuarnImage* image);
