#pragma once
// FloatBehaviour: a script deriving from the closed generic GenericBehaviour<float>.
#include "samples/Scripts/GenericBehaviour.h"

namespace samples
{
struct FloatBehaviour : GenericFloatBehaviour
{
    float scale;
};
} // namespace samples

void DeclareFloatBehaviour(QuarnImage* image);
