#pragma once
// CanvasQuad: at Start builds a 200 x 100 quad centred on its own rect transform, in the
// vertex colour (0, 0.5, 1, 1), and hands it to its CanvasRenderer with the default UI
// material and the white texture.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct CanvasQuad : OrvexEngine::MonoBehaviour
{
};
} // namespace samples

void DeclareCanvasQuad(QuarnImage* image);
