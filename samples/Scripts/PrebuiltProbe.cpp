#include "samples/Scripts/PrebuiltProbe.h"

#include <cstdio>
#include <string>

#include "Managed/Game/Build/MotorParts.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr double kDegreesPerRadian = 57.29577951308232;
QuarnStringLiteral s_Done("PrebuiltProbe: done");

bool Alive(M::Object* object)
{
    return object && object->m_CachedPtr.value != nullptr;
}

/// The point as the camera draws it, in pixels from the bottom left.
M::Vector3 ScreenPoint(M::Camera* camera, M::Vector3 world)
{
    const M::Matrix4x4 clip =
        M::Matrix4x4_op_Multiply(M::Camera_get_projectionMatrix(camera), M::Camera_get_worldToCameraMatrix(camera));
    const M::Vector4 p = M::Matrix4x4_op_Multiply(clip, M::Vector4{world.x, world.y, world.z, 1.0f});
    const float w = p.w != 0.0f ? p.w : 1.0f;
    return M::Vector3{(p.x / w + 1.0f) * 0.5f * float(M::Camera_get_pixelWidth(camera)),
                      (p.y / w + 1.0f) * 0.5f * float(M::Camera_get_pixelHeight(camera)), 0.0f};
}

void PrebuiltProbe_LateUpdate(PrebuiltProbe* self)
{
    const int32_t frame = self->m_Frames++;
    if (!Alive(self->root))
        quarn_throw_null_reference();
    const M::Vector3 at = M::Transform_get_position(self->root);
    char text[320];
    int length = std::snprintf(text, sizeof text, "PrebuiltProbe: frame %d z %.3f", frame, double(at.z));
    if (M::Camera* camera = M::Camera_get_main())
    {
        const M::Vector3 ahead = M::Vector3_op_Addition(at, M::Transform_get_forward(self->root));
        const M::Vector3 s = ScreenPoint(camera, at), f = ScreenPoint(camera, ahead);
        length += std::snprintf(text + length, sizeof text - size_t(length), " screen %.1f %.1f ahead %.1f %.1f",
                                double(s.x), double(s.y), double(f.x), double(f.y));
    }
    auto* part = static_cast<Game::HingeMotorPart*>(self->part);
    if (Alive(part) && part->rigged && Alive(part->hinge) && Alive(part->rotorBody) && Alive(part->mountBody))
    {
        const M::JointMotor motor = M::HingeJoint_get_motor(part->hinge);
        const M::Vector3 axis = M::Transform_TransformDirection(M::Component_get_transform(part->rotorBody), part->axis);
        const M::Vector3 relative = M::Vector3_op_Subtraction(M::Rigidbody_get_angularVelocity(part->rotorBody),
                                                              M::Rigidbody_get_angularVelocity(part->mountBody));
        std::snprintf(text + length, sizeof text - size_t(length), " target %.1f force %.0f velocity %.2f",
                      double(motor.targetVelocity), double(motor.force),
                      double(M::Vector3_Dot(relative, axis)) * kDegreesPerRadian);
    }
    LogFromSampleScript(text);
    if (frame == self->lastFrame)
        LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclarePrebuiltProbe(QuarnImage* image)
{
    s_Done.Declare();
    QuarnDeclareClass<PrebuiltProbe>(image, "", "PrebuiltProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("part", &PrebuiltProbe::part)
        .Field("root", &PrebuiltProbe::root)
        .Field("lastFrame", &PrebuiltProbe::lastFrame)
        .Field("m_Frames", &PrebuiltProbe::m_Frames, kQuarnFieldPrivate)
        .Method("LateUpdate", &PrebuiltProbe_LateUpdate, kQuarnMethodPrivate);
}
