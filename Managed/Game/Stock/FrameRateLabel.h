#pragma once
// FrameRateLabel: a diagnostic that writes the mean frame rate of each interval into the
// GUIText on its object, in game time (a slowed clock shows a lower rate).
#include <cstdint>

#include "Managed/OrvexEngine/GUIText.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct FrameRateLabel : OrvexEngine::MonoBehaviour
{
    float updateInterval; ///< seconds
    float frameRateSum;
    int32_t frameCount;
    float timeLeft;
    OrvexEngine::GUIText* m_Text; ///< found at Start
};

void FrameRateLabel_Start(FrameRateLabel* self);
void FrameRateLabel_Update(FrameRateLabel* self);

void DeclareFrameRateLabel(QuarnImage* image);
} // namespace Game
