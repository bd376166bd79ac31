/*
 * Samples the build after the frame's updates and turns it into single log lines that can be read
 * without seeing the screen. LateUpdate checks the controller's references, then joins the root's
 * figures with the text of Wheels, Enemies and Point. The mode picks the camera: outside a run it
 * is null, and that alone leaves the screen points out. The frame counter and the run flag are the
 * state kept between frames; the rest is read afresh for each line.
 */
#include "samples/Scripts/ProofProbe.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/Enemy.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_ProofDone("ProofProbe: done");

// The array holds references, so the element stride is the size of a pointer, not of T. Callers
// keep the index below the array's length.
template <class T> T* ProofAt(QuarnArray* array, int32_t index)
{
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}

// Fits formats with exactly three floating-point places. Text beyond 95 characters is cut, not
// overrun.
std::string Format(const char* format, double a, double b, double c)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

/// The height of the water plane, or minus infinity without water.
float WaterLevel()
{
    M::GameObject* water = M::GameObject_FindGameObjectWithTag(quarn_string_new(GameLiterals::kTagWater));
    // Minus infinity keeps the height test in Point from hiding anything when the scene has no
    // water. The tag is looked up anew on each call, so a water object that appears or goes later
    // counts from the next point on.
    return ProbeAlive(water) ? M::Transform_get_position(M::GameObject_get_transform(water)).y : -INFINITY;
}

/// " point NAME X Y R G B" where the camera draws the point inside its frame, in front of it and
/// above the water, which hides what lies below it; nothing otherwise. The colour is the
/// material colour of the object's first renderer.
std::string Point(M::Camera* camera, const char* name, M::Vector3 world, M::GameObject* owner)
{
    auto* renderer = M::GameObject_GetComponentInChildren<M::Renderer>(owner);
    M::Transform* view = M::Component_get_transform(camera);
    // The dot product with the view's forward is the depth along the viewing axis. Zero or less
    // means beside or behind the camera, where the projected pixels would be meaningless, so this
    // is settled before projecting. The 0.05 margin also drops points right at the water's
    // surface: with water at 2, a point at 2.04 is left out.
    const M::Vector3 ahead = M::Vector3_op_Subtraction(world, M::Transform_get_position(view));
    if (!ProbeAlive(renderer) || M::Vector3_Dot(ahead, M::Transform_get_forward(view)) <= 0.0f ||
        world.y < WaterLevel() + 0.05f)
        return "";
    const M::Vector3 s = ProbeScreenPoint(camera, world);
    // Valid pixels run from 0 up to but not including the size: at a width of 640, 639.9 is kept
    // and 640 is dropped.
    if (s.x < 0.0f || s.y < 0.0f || s.x >= float(M::Camera_get_pixelWidth(camera)) ||
        s.y >= float(M::Camera_get_pixelHeight(camera)))
        return "";
    // Channels are logged as 0 to 255, rounded to the nearest step: 0.5 gives 127.5 and prints as
    // 128.
    const M::Color c = M::Material_get_color(M::Renderer_get_sharedMaterial(renderer));
    char text[128];
    std::snprintf(text, sizeof text, " point %s %.1f %.1f %d %d %d", name, double(s.x), double(s.y),
                  int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
    return text;
}

/// Each wheel of the build in hierarchy order: " DIRECTION:TARGET/FORCE", "-" for a wheel not
/// rigged yet or whose hinge is gone.
std::string Wheels(M::GameObject* root)
{
    QuarnArray* wheels = M::GameObject_GetComponentsInChildren<Game::WheelMotorPart>(root);
    std::string text = " wheels " + std::to_string(quarn_array_length(wheels));
    // The position in this list is the wheel's only identity in the log, so a wheel without a
    // hinge still gets its entry and the later ones keep their places.
    for (int32_t i = 0; i < int32_t(quarn_array_length(wheels)); ++i)
    {
        auto* wheel = ProofAt<Game::WheelMotorPart>(wheels, i);
        text += " " + (wheel->direction ? M::ToUtf8(wheel->direction) : std::string("none"));
        // The motor is read from the hinge, so the hinge must be alive first. A forward wheel
        // without one would read " forward:-".
        if (!ProbeAlive(wheel->hinge))
        {
            text += ":-";
            continue;
        }
        const M::JointMotor motor = M::HingeJoint_get_motor(wheel->hinge);
        char value[64];
        std::snprintf(value, sizeof value, ":%.1f/%.1f", double(motor.targetVelocity), double(motor.force));
        text += value;
    }
    return text;
}

/// " enemies N", each enemy's " enemy ID STATE DISTANCE" (its instance ID, in the order they
/// are found), then " nearest ID" and the point of the enemy nearest the root: the centre of its
/// body collider while it has one, else its position.
std::string Enemies(M::Camera* camera, M::Vector3 root)
{
    // The list is searched anew for each line, so enemies that have spawned or gone since the last
    // one need no bookkeeping here.
    QuarnArray* enemies = M::Object_FindObjectsOfType<Game::Enemy>();
    const int32_t count = int32_t(quarn_array_length(enemies));
    std::string text = " enemies " + std::to_string(count);
    Game::Enemy* nearest = nullptr;
    float best = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* enemy = ProofAt<Game::Enemy>(enemies, i);
        const M::Vector3 d = M::Vector3_op_Subtraction(M::Transform_get_position(M::Component_get_transform(enemy)), root);
        const float distance = std::sqrt(M::Vector3_Dot(d, d));
        char value[96];
        std::snprintf(value, sizeof value, " enemy %d %s %.3f", int(M::Object_GetInstanceID(enemy)),
                      enemy->state ? M::ToUtf8(enemy->state).c_str() : "none", double(distance));
        text += value;
        // The null test takes the first enemy whatever its distance, so the starting 0 in best is
        // never compared. On a tie the enemy found first stays nearest.
        if (!nearest || distance < best)
            nearest = enemy, best = distance;
    }
    if (!nearest)
        return text;
    text += " nearest " + std::to_string(M::Object_GetInstanceID(nearest));
    M::Vector3 at = M::Transform_get_position(M::Component_get_transform(nearest));
    // The collider's centre follows the visible body, while the transform's position may lie
    // elsewhere, such as at the feet. The distance logged above is still measured from the
    // transform.
    if (ProbeAlive(nearest->bodyCollider))
    {
        M::Bounds bounds = M::Collider_get_bounds(nearest->bodyCollider);
        at = M::Bounds_get_center(&bounds);
    }
    // Without a camera the nearest ID is still logged, but no point follows it.
    if (camera)
        text += Point(camera, "enemy", at, M::Component_get_gameObject(nearest));
    return text;
}

void ProofProbe_LateUpdate(ProofProbe* self)
{
    // Counted before the checks below, so a frame that ends in the null reference exception still
    // uses up its number.
    const int32_t frame = self->m_Frames++;
    auto* editor = static_cast<Game::BuildController*>(self->controller);
    if (!ProbeAlive(editor) || !ProbeAlive(editor->buildRoot) || !ProbeAlive(editor->buildRootBody))
        quarn_throw_null_reference();
    const std::string mode = M::ToUtf8(editor->mode);
    M::Rigidbody* body = editor->buildRootBody;
    // Tested in each frame, not just the tenth ones, so the exact first run frame is caught. The
    // flag is not cleared here, so a second run on the same probe adds no such line.
    if (mode == "run" && !self->m_RunLogged)
    {
        self->m_RunLogged = true;
        LogFromSampleScript(("ProofProbe: run start frame " + std::to_string(frame) + " root kinematic " +
                             (M::Rigidbody_get_isKinematic(body) ? "true" : "false"))
                                .c_str());
    }
    // Frames 0, 10, 20 and so on.
    if (frame % 10 == 0)
    {
        M::Transform* root = M::GameObject_get_transform(editor->buildRoot);
        const M::Vector3 p = M::Transform_get_position(root), e = M::Transform_get_eulerAngles(root);
        const M::Vector3 v = M::Rigidbody_get_velocity(body);
        std::string line = "ProofProbe: frame " + std::to_string(frame) + " mode " + mode +
                           Format(" root %.3f %.3f %.3f", double(p.x), double(p.y), double(p.z)) +
                           Format(" angles %.1f %.1f %.1f", double(e.x), double(e.y), double(e.z)) + " kinematic " +
                           (M::Rigidbody_get_isKinematic(body) ? "true" : "false") +
                           Format(" velocity %.3f %.3f %.3f", double(v.x), double(v.y), double(v.z)) +
                           Wheels(editor->buildRoot);
        // Only a run shows the scene without a panel over it.
        M::Camera* camera = mode == "run" ? editor->editorCamera : nullptr;
        // The point is in the root's local space, half a unit up, so it turns and tilts with the
        // root.
        if (camera)
            line += Point(camera, "root", M::Transform_TransformPoint(root, M::Vector3{0, 0.5f, 0}), editor->buildRoot);
        line += Enemies(camera, p);
        LogFromSampleScript(line.c_str());
    }
    // Last in the method, so a line due in the same frame comes before the closing one.
    if (frame == self->lastFrame)
        LogFromSampleScript(s_ProofDone.Get());
}
} // namespace

// The literal is declared along with the class because LateUpdate asks for it later.
void DeclareProofProbe(QuarnImage* image)
{
    s_ProofDone.Declare();
    QuarnDeclareClass<ProofProbe>(image, "", "ProofProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("controller", &ProofProbe::controller)
        .Field("lastFrame", &ProofProbe::lastFrame)
        .Field("m_Frames", &ProofProbe::m_Frames, kQuarnFieldPrivate)
        .Field("m_RunLogged", &ProofProbe::m_RunLogged, kQuarnFieldPrivate)
        .Method("LateUpdate", &ProofProbe_LateUpdate, kQuarnMethodPrivate);
}
