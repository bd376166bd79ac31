/*
 * Polls the build editor once per LateUpdate and turns what it finds into log lines, writing most
 * of them only when something differs from what the probe remembers. The palette and part icon are
 * checked in every mode; after that the editor's mode string picks the list, the run or the build
 * log. The probe's fields hold what was last logged, while s_SceneLoads is static and so carries
 * over when a scene load brings a new probe. The helpers throw on a missing part of the interface
 * instead of logging a gap.
 */
#include "samples/Scripts/BuildProbe.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildListItem.h"
#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "samples/Scripts/ProbeScreen.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_Done("BuildProbe: done");
// Where the thumbnails are sampled (texture coordinates, v up): inside flat areas of a capture.
constexpr M::Vector2 kSamplePoints[] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.3f, 0.4f}, {0.5f, 0.8f}};
// The scene's loads in this process: the editor comes back from a run by loading it again.
int s_SceneLoads = 0;

// For arrays of object references only: the stride is the size of a pointer and the element is
// read as one. The element's type is not checked, so T must match the array. Arrays of values,
// such as the corners in ScreenRect, are addressed directly instead.
template <class T> T* At(QuarnArray* array, int32_t index)
{
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}

// The caller passes the array's own length as count, so each index below it is valid. A line that
// would pass 255 characters, for instance through a long object name, is cut there by snprintf.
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
    // The old value is tested, so this block runs on the first run frame this probe sees and not
    // again, even if the editor leaves run mode and comes back.
    if (self->m_RunFrames++ == 0)
    {
        std::snprintf(text, sizeof text, "BuildProbe: run root kinematic %s",
                      M::Rigidbody_get_isKinematic(editor->buildRootBody) ? "true" : "false");
        LogFromSampleScript(text);
        for (int32_t i = 0; i < count; ++i)
        {
            auto* wheel = At<Game::WheelMotorPart>(wheels, i);
            // A wheel whose hinge is gone logs "false", the same as a hinge with its motor off.
            std::snprintf(text, sizeof text, "BuildProbe: run wheel %d use motor %s", i,
                          ProbeAlive(wheel->hinge) && M::HingeJoint_get_useMotor(wheel->hinge) ? "true" : "false");
            LogFromSampleScript(text);
        }
    }
    // A build without wheels still gets the kinematic line above, but no motor lines.
    if (count == 0)
        return;
    auto* wheel = At<Game::WheelMotorPart>(wheels, 0);
    if (!ProbeAlive(wheel->hinge))
        return;
    const M::JointMotor motor = M::HingeJoint_get_motor(wheel->hinge);
    // LateUpdate has already incremented m_Frames, so this number is one above its local frame:
    // the call with frame 0 would print 1. It counts from the probe's first LateUpdate, not from
    // the start of the run.
    std::snprintf(text, sizeof text, "BuildProbe: run frame %d target %.1f force %.1f", self->m_Frames,
                  double(motor.targetVelocity), double(motor.force));
    LogFromSampleScript(text);
}

/// The rectangle the control covers on the overlay canvas: x0 y0 x1 y1, pixels from the
/// bottom left.
std::string ScreenRect(M::Transform* control)
{
    auto* rect = M::Component_GetComponent<M::RectTransform>(control);
    // GetWorldCorners fills an array the caller provides, so it needs room for all four corners.
    QuarnArray* corners = quarn_array_new(QuarnClassOf<M::Vector3>, 4);
    M::RectTransform_GetWorldCorners(rect, corners);
    const auto* c = static_cast<const M::Vector3*>(quarn_array_element_address(corners, sizeof(M::Vector3), 0));
    char text[96];
    // Corners 0 and 2 lie diagonally opposite, bottom left and top right, so these two are enough
    // to give the rectangle.
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f", double(c[0].x), double(c[0].y), double(c[2].x),
                  double(c[2].y));
    return text;
}

M::Transform* Part(M::Transform* entry, const char* name)
{
    M::Transform* part = M::Transform_Find(entry, quarn_string_new(name));
    // Throwing here lets callers use the returned transform without a test of their own.
    if (!ProbeAlive(part))
        quarn_throw_null_reference();
    return part;
}

/// The live entries' labels; on a change (or on opening) they are logged with each entry's
/// controls, and the run is done after listsUntilDone logs.
void LogList(BuildProbe* self, Game::BuildController* editor, bool opened)
{
    M::Transform* content = editor->listContent;
    std::string labels;
    std::vector<M::Transform*> entries;
    for (int32_t i = 0; i < M::Transform_get_childCount(content); ++i)
    {
        M::Transform* entry = M::Transform_GetChild(content, i);
        auto* item = M::Component_GetComponent<Game::BuildListItem>(entry);
        // Hidden children and children without a BuildListItem are passed over, so the entry
        // numbers logged below count live entries and can differ from child indices.
        if (!ProbeAlive(item) || !M::GameObject_get_activeSelf(M::Component_get_gameObject(entry)))
            continue;
        // The separator depends on entries still being empty for the first label, so the label
        // must be added before the push. Two entries A and B give "A | B".
        labels += (entries.empty() ? "" : " | ") + M::ToUtf8(item->buildName);
        entries.push_back(entry);
    }
    QuarnString* list = quarn_string_new(labels.c_str());
    // Only the joined labels are compared: a new thumbnail under an unchanged name logs nothing,
    // while a changed order does. When the list has just opened the comparison is skipped, so the
    // same list is logged again.
    if (!opened && quarn_string_equals(list, self->m_LastList))
        return;
    self->m_LastList = list;
    // The entries as they will be drawn: laid out by their group.
    M::Canvas_ForceUpdateCanvases();
    LogFromSampleScript(("BuildProbe: list " + labels).c_str());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        M::Transform* thumbnail = Part(entries[i], GameLiterals::kNameListThumbnail);
        M::Sprite* sprite = M::UI::Image_get_sprite(M::Component_GetComponent<M::UI::Image>(thumbnail));
        std::string size = "none", samples;
        if (ProbeAlive(sprite))
        {
            const M::Rect r = M::Sprite_get_rect(sprite);
            size = std::to_string(int(r.m_Width)) + "x" + std::to_string(int(r.m_Height));
            // A few of the picture's pixels, for the frame's image rectangle to be checked against.
            for (const M::Vector2 uv : kSamplePoints)
            {
                const M::Color c = M::Texture2D_GetPixelBilinear(M::Sprite_get_texture(sprite), uv.x, uv.y);
                char text[64];
                // Channels from 0 to 1 are scaled to 255 and rounded by adding a half before the
                // cut: 0.5 gives 127.5, then 128.
                std::snprintf(text, sizeof text, " %.2f,%.2f=%d,%d,%d", double(uv.x), double(uv.y),
                              int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f));
                samples += text;
            }
        }
        LogFromSampleScript(("BuildProbe: entry " + std::to_string(i) + " thumbnail " + ScreenRect(thumbnail) +
                             " sprite " + size + " load " + ScreenRect(Part(entries[i], "Load")) + " delete " +
                             ScreenRect(Part(entries[i], "Delete")) + samples)
                                .c_str());
    }
    // The count is raised before the test, so it is at least 1 and a limit of 0 is not met. With a
    // limit of 2 the second log reports done, and later ones do not repeat it.
    if (++self->m_Lists == self->listsUntilDone)
        LogFromSampleScript(s_Done.Get());
}

std::string SpriteName(M::Sprite* sprite)
{
    return ProbeAlive(sprite) ? M::ToUtf8(M::Object_get_name(sprite)) : "none";
}

void LogPalette(BuildProbe* self, Game::BuildController* editor)
{
    const int32_t parts = editor->partPrefabs ? int32_t(quarn_array_length(editor->partPrefabs)) : 0;
    const int32_t ghosts = editor->ghostPrefabs ? int32_t(quarn_array_length(editor->ghostPrefabs)) : 0;
    M::Transform* content = editor->paletteContent;
    // Until the buttons match the prefabs in number, this returns without setting the flag and is
    // tried again next frame. The equality also guarantees that each GetChild index below exists.
    // An empty prefab array is never logged.
    if (self->m_PaletteLogged || !ProbeAlive(content) || parts == 0 || M::Transform_get_childCount(content) != parts)
        return;
    self->m_PaletteLogged = true;
    std::string labels, icons;
    for (int32_t i = 0; i < parts; ++i)
    {
        M::Transform* button = M::Transform_GetChild(content, i);
        auto* label = M::Component_GetComponent<M::UI::Text>(Part(button, GameLiterals::kNamePaletteLabel));
        auto* icon = M::Component_GetComponent<M::UI::Image>(Part(button, GameLiterals::kNamePaletteIcon));
        labels += (i ? " | " : "") + M::ToUtf8(M::UI::Text_get_text(label));
        icons += (i ? " | " : "") + SpriteName(M::UI::Image_get_sprite(icon));
    }
    LogFromSampleScript(("BuildProbe: palette " + std::to_string(parts) + " parts " + std::to_string(ghosts) +
                         " ghosts: " + labels)
                            .c_str());
    LogFromSampleScript(("BuildProbe: palette icons: " + icons).c_str());
}

/// The part icon's sprite, logged when it changes.
void LogPartIcon(BuildProbe* self, Game::BuildController* editor)
{
    if (!ProbeAlive(editor->partIcon))
        return;
    M::Sprite* sprite = M::UI::Image_get_sprite(editor->partIcon);
    // Compares the references, not the names, so two sprites with the same name count as a change.
    // While the remembered sprite is null, an icon without a sprite logs nothing.
    if (sprite == self->m_PartIconSprite)
        return;
    self->m_PartIconSprite = sprite;
    LogFromSampleScript(("BuildProbe: part icon " + SpriteName(sprite)).c_str());
}

void BuildProbe_Awake(BuildProbe*)
{
    // One Awake per probe instance, so this equals the number of scene loads as long as the scene
    // holds a single probe.
    ++s_SceneLoads;
}

void BuildProbe_LateUpdate(BuildProbe* self)
{
    const int32_t frame = self->m_Frames++;
    // The cast is unchecked: the field is typed as a plain MonoBehaviour but must hold a
    // BuildController.
    auto* editor = static_cast<Game::BuildController*>(self->controller);
    if (!ProbeAlive(editor) || !ProbeAlive(editor->buildRoot))
        quarn_throw_null_reference();
    M::Transform* root = M::GameObject_get_transform(editor->buildRoot);
    // This is the second LateUpdate, since frame starts at 0. Every direct child of the build root
    // is logged as a connector, and without a camera the step is skipped.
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
    LogPalette(self, editor);
    LogPartIcon(self, editor);
    const std::string mode = M::ToUtf8(editor->mode);
    const bool browsing = mode == GameLiterals::kModeBrowse;
    if (browsing)
        LogList(self, editor, !self->m_Browsing);
    self->m_Browsing = browsing;
    if (mode == GameLiterals::kModeRun)
    {
        LogRun(self, editor);
        return;
    }
    // While a ghost is out the build is not counted, and m_LoggedCount keeps the value from before
    // it appeared.
    if (mode != GameLiterals::kModeEdit || ProbeAlive(editor->ghost))
        return;
    QuarnArray* transforms = M::GameObject_GetComponentsInChildren<M::Transform>(editor->buildRoot);
    const int32_t count = int32_t(quarn_array_length(transforms));
    // Only the number of transforms is compared, so moving a part, or swapping it for one with as
    // many transforms, logs nothing.
    if (count == self->m_LoggedCount)
        return;
    self->m_LoggedCount = count;
    LogBuild(editor->buildRoot, count, transforms);
    // In the first load the build is logged without the closing line. From the second load on,
    // each build log is followed by it.
    if (s_SceneLoads > 1)
        LogFromSampleScript(s_Done.Get());
}
} // namespace

void DeclareBuildProbe(QuarnImage* image)
{
    // Of the fields below, only controller and listsUntilDone are registered without the private
    // flag.
    s_Done.Declare();
    QuarnDeclareClass<BuildProbe>(image, "", "BuildProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("controller", &BuildProbe::controller)
        .Field("m_Frames", &BuildProbe::m_Frames, kQuarnFieldPrivate)
        .Field("m_LoggedCount", &BuildProbe::m_LoggedCount, kQuarnFieldPrivate)
        .Field("m_RunFrames", &BuildProbe::m_RunFrames, kQuarnFieldPrivate)
        .Field("listsUntilDone", &BuildProbe::listsUntilDone)
        .Field("m_Lists", &BuildProbe::m_Lists, kQuarnFieldPrivate)
        .Field("m_Browsing", &BuildProbe::m_Browsing, kQuarnFieldPrivate)
        .Field("m_LastList", &BuildProbe::m_LastList, kQuarnFieldPrivate)
        .Field("m_PaletteLogged", &BuildProbe::m_PaletteLogged, kQuarnFieldPrivate)
        .Field("m_PartIconSprite", &BuildProbe::m_PartIconSprite, kQuarnFieldPrivate)
        .Method("Awake", &BuildProbe_Awake, kQuarnMethodPrivate)
        .Method("LateUpdate", &BuildProbe_LateUpdate, kQuarnMethodPrivate);
}
