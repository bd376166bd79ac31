/*
 * Collects one rate per frame and, when the interval has run out, writes their mean to the text
 * and starts again. Start must find the text and set the countdown first; without a text the
 * component disables itself.
 */
#include "Managed/Game/Stock/FrameRateLabel.h"

#include <cstdio>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_NoText(GameLiterals::kLogFrameRateNoText);

void FrameRateLabel_ctor(FrameRateLabel* self)
{
    self->updateInterval = 0.5f;
}
} // namespace

void FrameRateLabel_Start(FrameRateLabel* self)
{
    self->m_Text = M::Component_GetComponent<M::GUIText>(self);
    if (!self->m_Text)
    {
        M::Debug_Log(s_NoText.Get());
        M::Behaviour_set_enabled(self, false);
        return;
    }
    // A full interval is set here, so the first value already covers many frames instead of just
    // one.
    self->timeLeft = self->updateInterval;
}

void FrameRateLabel_Update(FrameRateLabel* self)
{
    // Real time: the label shows how fast game time runs, so a slowed clock shows a lower rate.
    const float dt = M::Time_get_unscaledDeltaTime();
    self->timeLeft -= dt;
    // A frame without time adds no rate.
    if (dt > 0)
        self->frameRateSum += M::Time_get_timeScale() / dt;
    // Frames without time are counted too, so they pull the mean down. The count is at least 1
    // when the division below is reached.
    ++self->frameCount;
    if (self->timeLeft > 0)
        return;
    // Large enough for the biggest finite float, which takes 39 digits, a point, two decimals and
    // the terminator.
    char text[48];
    // This is the mean of the frame rates, not frames divided by time: frames of 10 and 30 ms give
    // (100 + 33.33) / 2 = 66.67, not 50.
    std::snprintf(text, sizeof text, "%.2f", double(self->frameRateSum / float(self->frameCount)));
    if (!self->m_Text)
        quarn_throw_null_reference();
    M::GUIText_set_text(self->m_Text, quarn_string_new(text));
    // The countdown restarts from the full interval, so time by which the last frame overran it is
    // dropped.
    self->timeLeft = self->updateInterval;
    self->frameRateSum = 0;
    self->frameCount = 0;
}

void DeclareFrameRateLabel(QuarnImage* image)
{
    s_NoText.Declare();
    QuarnDeclareClass<FrameRateLabel>(image, "", "FrameRateLabel")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("updateInterval", &FrameRateLabel::updateInterval)
        .Field("frameRateSum", &FrameRateLabel::frameRateSum, kQuarnFieldPrivate)
        .Field("frameCount", &FrameRateLabel::frameCount, kQuarnFieldPrivate)
        .Field("timeLeft", &FrameRateLabel::timeLeft, kQuarnFieldPrivate)
        .Field("m_Text", &FrameRateLabel::m_Text, kQuarnFieldPrivate)
        .Method(".ctor", &FrameRateLabel_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &FrameRateLabel_Start, kQuarnMethodPrivate)
        .Method("Update", &FrameRateLabel_Update, kQuarnMethodPrivate);
}
} // namespace Game
