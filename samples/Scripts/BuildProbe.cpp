#include "samples/Scripts/BuildProbe.h"

#include <cstdio>
#include <string>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_Done("BuildProbe: done");
// The scene's loads in this process: the editor comes back from a run by loading it again.
int s_SceneLoads = 0;

template <class T> T* At(QuarnArray* array, int32_t index)
{
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}

void LogBuild(M::GameObject* root, int32_t count, QuarnArray* transforms)
{
    char text[256];
    std::snprintf(text, sizeof text, "BuildProbe: build %d", count);
    LogFromSampleScript(text);
    for (int32_t i = 0; i < count; ++i)
    {
        M::Transform* t = At<M::Transform>(transforms, i);
        const M::Vector3 p = M::Transform_get_position(t), e = M::Transform_get_eulerAngles(t);
        std::snprintf(text, sizeof text, "BuildProbe: %d %s (%.5f, %.5f, %.5f) (%.4f, %.4f, %.4f)", i,
                      M::ToUtf8(M::Object_get_name(t)).c_str(), double(p.x), double(p.y), double(p.z), double(e.x),
                      double(e.y), double(e.z));
        LogFromSampleScript(text);
    }
    (void)root;
}

void LogRun(BuildProbe* self, Game::BuildController* editor)
{
    QuarnArray* wheels = M::GameObject_GetComponentsInChildren<Game::WheelMotorPart>(editor->buildRoot);
    const int32_t count = int32_t(quarn_array_length(wheels));
    char text[256];
    if (self->m_RunFrames++ == 0)
    {
        std::snprintf(text, sizeof text, "BuildProbe: run root kinematic %s",
                      M::Rigidbody_get_isKinematic(editor->buildRootBody) ? "true" : "false");
        LogFromSampleScript(text);
        for (int32_t i = 0; i < count; ++i)
        {
            auto* wheel = At<Game::WheelMotorPart>(wheels, i);
            std::snprintf(text, sizeof text, "BuildProbe: run wheel %d use motor %s", i,
                          ProbeAlive(wheel->hinge) && M::HingeJoint_get_useMotor(wheel->hinge) ? "true" : "false");
            LogFromSampleScript(text);
        }
    }
    if (count == 0)
        return;
    auto* wheel = At<Game::WheelMotorPart>(wheels, 0);
    if (!ProbeAlive(wheel->hinge))
        return;
    const M::JointMotor motor = M::HingeJoint_get_motor(wheel->hinge);
    std::snprintf(text, sizeof text, "BuildProbe: run frame %d target %.1f force %.1f", self->m_Frames,
                  double(motor.targetVelocity), double(motor.force));
    LogFromSampleScript(text);
}

void BuildProbe_Awake(BuildProbe*)
{
    ++s_SceneLoads;
}

void BuildProbe_LateUpdate(BuildProbe* self)
{
    const int32_t frame = self->m_Frames++;
    auto* editor = static_cast<Game::BuildController*>(self->controller);
    if (!ProbeAlive(editor) || !ProbeAlive(editor->buildRoot))
        quarn_throw_null_reference();
    M::Transform* root = M::GameObject_get_transform(editor->buildRoot);
    if (frame == 1)
        if (M::Camera* camera = editor->editorCamera)
            for (int32_t i = 0; i < M::Transform_get_childCount(root); ++i)
            {
                const M::Vector3 s = ProbeScreenPoint(camera, M::Transform_get_position(M::Transform_GetChild(root, i)));
                char text[128];
                std::snprintf(text, sizeof text, "BuildProbe: connector %d screen %.1f %.1f", i, double(s.x),
                              double(s.y));
                LogFromSampleScript(text);
            }
    const std::string mode = M::ToUtf8(editor->mode);
    if (mode == GameLiterals::kModeRun)
    {
        LogRun(self, editor);
        return;
    }
    if (mode != GameLiterals::kModeEdit || ProbeAlive(editor->ghost))
        return;
    QuarnArray* transforms = M::GameObject_GetComponentsInChildren<M::Transform>(editor->buildRoot);
    const int32_t count = int32_t(quarn_array_length(transforms));
    if (count == self->m_LoggedCount)
        return;
    self->m_LoggedCount = count;
    LogBuild(editor->buildRoot, count, transforms);
    if (s_SceneLoads > 1)
        LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclareBuildProbe(QuarnImage* image)
{
    s_Done.Declare();
    QuarnDeclareClass<BuildProbe>(image, "", "BuildProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("controller", &BuildProbe::controller)
        .Field("m_Frames", &BuildProbe::m_Frames, kQuarnFieldPrivate)
        .Field("m_LoggedCount", &BuildProbe::m_LoggedCount, kQuarnFieldPrivate)
        .Field("m_RunFrames", &BuildProbe::m_RunFrames, kQuarnFieldPrivate)
        .Method("Awake", &BuildProbe_Awake, kQuarnMethodPrivate)
        .Method("LateUpdate", &BuildProbe_LateUpdate, kQuarnMethodPrivate);
}
