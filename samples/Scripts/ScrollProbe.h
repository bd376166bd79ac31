#pragma once
// ScrollProbe: on a scroll rect's content; logs "ScrollProbe: <frame> <anchored y>" at each
// Update, counting its frames from 0, so that a run's log traces the content's motion.
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace samples
{
struct ScrollProbe : OrvexEngine::MonoBehaviour
{
    int32_t frame;
};
} // namespace samples

void DeclareScrollProbe(QuarnImage* image);
