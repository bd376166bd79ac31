/*
 * Traces a scroll content's position through Update: it takes the object's transform, goes on only
 * if that is a RectTransform, and sends one formatted line to the sample log.
 */
#include "samples/Scripts/ScrollProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
using samples::ScrollProbe;

void ScrollProbeUpdate(ScrollProbe* self)
{
    auto* rect = OrvexEngine::AsExistingRectTransform(OrvexEngine::Component_get_transform(self));
    if (!rect)
        return;
    char line[64];
    // The count moves on only when a line is written; a probe on a plain Transform stays silent.
    std::snprintf(line, sizeof line, "ScrollProbe: %d %.3f", self->frame++,
                  double(OrvexEngine::RectTransform_get_anchoredPosition(rect).y));
    LogFromSampleScript(line);
}
} // namespace

void DeclareScrollProbe(QuarnImage* image)
{
    QuarnDeclareClass<ScrollProbe>(image, "", "ScrollProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("frame", &ScrollProbe::frame, kQuarnFieldPrivate)
        .Method("Update", &ScrollProbeUpdate, kQuarnMethodPrivate);
}
