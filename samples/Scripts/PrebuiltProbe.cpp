/*
 * Logs a prebuilt object's position each frame, adding its place on screen when there is a main
 * camera and its motor's state when the hinge part is rigged and alive. One line is built up in a
 * single buffer, each optional piece going on the end. A closing message marks the frame set in
 * lastFrame.
 */
#include "samples/Scripts/PrebuiltProbe.h"

#include <cstdio>
#include <string>

#include "Managed/Game/Build/MotorParts.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr double kDegreesPerRadian = 57.29577951308232;
QuarnStringLiteral s_Done("PrebuiltProbe: done");

void PrebuiltProbe_LateUpdate(PrebuiltProbe* self)
{
    // Counted before the root is checked, so a frame that throws still uses up its number.
    const int32_t frame = self->m_Frames++;
    if (!ProbeAlive(self->root))
        quarn_throw_null_reference();
    const M::Vector3 at = M::Transform_get_position(self->root);
    char text[320];
    int length = std::snprintf(text, sizeof text, "PrebuiltProbe: frame %d z %.3f", frame, double(at.z));
    if (M::Camera* camera = M::Camera_get_main())
    {
        // A second point, one forward vector ahead of the root, shows on screen which way it
        // faces.
        const M::Vector3 ahead = M::Vector3_op_Addition(at, M::Transform_get_forward(self->root));
        const M::Vector3 s = ProbeScreenPoint(camera, at), f = ProbeScreenPoint(camera, ahead);
        length += std::snprintf(text + length, sizeof text - size_t(length), " screen %.1f %.1f ahead %.1f %.1f",
                                double(s.x), double(s.y), double(f.x), double(f.y));
    }
    // The cast is unchecked, so part must be a HingeMotorPart if set. The test then runs left to
    // right, proving the part alive before its fields are read.
    auto* part = static_cast<Game::HingeMotorPart*>(self->part);
    if (ProbeAlive(part) && part->rigged && ProbeAlive(part->hinge) && ProbeAlive(part->rotorBody) && ProbeAlive(part->mountBody))
    {
        const M::JointMotor motor = M::HingeJoint_get_motor(part->hinge);
        // The axis is kept in the rotor's local space and turned to world space to match the
        // angular velocities.
        const M::Vector3 axis = M::Transform_TransformDirection(M::Component_get_transform(part->rotorBody), part->axis);
        const M::Vector3 relative = M::Vector3_op_Subtraction(M::Rigidbody_get_angularVelocity(part->rotorBody),
                                                              M::Rigidbody_get_angularVelocity(part->mountBody));
        // Only the rotor's spin relative to its mount, along the axis, counts; 1.5708 radians a
        // second logs as 90.00, in the target's unit.
        std::snprintf(text + length, sizeof text - size_t(length), " target %.1f force %.0f velocity %.2f",
                      double(motor.targetVelocity), double(motor.force),
                      double(M::Vector3_Dot(relative, axis)) * kDegreesPerRadian);
    }
    LogFromSampleScript(text);
    // Frames count from 0, so a lastFrame of 9 logs this after the tenth line; the frame lines
    // carry on afterwards.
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
