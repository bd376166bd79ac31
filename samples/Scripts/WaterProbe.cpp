/*
 * Logs from three callbacks of one script class, so that the order of the lines shows what was
 * rendered in which frame. LateUpdate opens each frame and, at lastFrame, adds the closing lines.
 * OnPreRender and OnWillRenderObject report on the object they sit on and don't consult the
 * probe's fields, so they log whether or not logFrames is set.
 */
#include "samples/Scripts/WaterProbe.h"

#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Material.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_WaterProbeDone("WaterProbe: done");
QuarnStringLiteral s_RefractKeyword(GameLiterals::kKeywordWaterRefract);

void WaterProbe_LateUpdate(WaterProbe* self)
{
    // While logFrames is off the frames aren't counted either, so the closing lines can't come.
    if (!self->logFrames)
        return;
    const int32_t frame = self->m_Frames++;
    LogFromSampleScript(("WaterProbe: frame " + std::to_string(frame)).c_str());
    // The closing lines are written in LateUpdate, so they come before the rendering lines of
    // lastFrame itself.
    if (frame != self->lastFrame)
        return;
    LogFromSampleScript((std::string("WaterProbe: ") + GameLiterals::kKeywordWaterRefract +
                         (M::Shader_IsKeywordEnabled(s_RefractKeyword.Get()) ? " on" : " off"))
                            .c_str());
    LogFromSampleScript(s_WaterProbeDone.Get());
}

void WaterProbe_OnPreRender(WaterProbe* self)
{
    LogFromSampleScript(("WaterProbe: " + GameObjectNameOf(self) + " renders").c_str());
}

void WaterProbe_OnWillRenderObject(WaterProbe* self)
{
    M::Camera* camera = M::Camera_get_current();
    // A camera that fails Object's own test is logged as "no camera", and its name is not asked
    // for.
    const std::string by = M::Object_op_Implicit(camera) ? GameObjectNameOf(camera) : "no camera";
    LogFromSampleScript(("WaterProbe: " + GameObjectNameOf(self) + " drawn by " + by).c_str());
}
} // namespace

void DeclareWaterProbe(QuarnImage* image)
{
    s_WaterProbeDone.Declare();
    s_RefractKeyword.Declare();
    QuarnDeclareClass<WaterProbe>(image, "", "WaterProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("logFrames", &WaterProbe::logFrames)
        .Field("lastFrame", &WaterProbe::lastFrame)
        .Field("m_Frames", &WaterProbe::m_Frames, kQuarnFieldPrivate)
        .Method("LateUpdate", &WaterProbe_LateUpdate, kQuarnMethodPrivate)
        .Method("OnPreRender", &WaterProbe_OnPreRender, kQuarnMethodPrivate)
        .Method("OnWillRenderObject", &WaterProbe_OnWillRenderObject, kQuarnMethodPrivate);
}
