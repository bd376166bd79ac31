/*
 * Draws a green quad from a mesh built in code and reads the screen back to log what was really
 * drawn. ScriptedQuad_StartWith does the setup: it copies a template renderer, lets the given
 * function fill the mesh, places the camera and starts a coroutine. The coroutine waits for the
 * end of the frame, then samples one point on the quad and one on the background. Since the fill
 * function is a parameter, other scripts can draw the same scene with a mesh made in another way.
 */
#include "samples/Scripts/ScriptedQuad.h"

#include <cstdio>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/WaitForEndOfFrame.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;
using samples::ScriptedQuad;
using samples::ScriptedQuadReadBack;

namespace
{
QuarnStringLiteral s_TemplatePath("Quad Template");
QuarnStringLiteral s_ColorName("_Color");
QuarnStringLiteral s_NoTemplate("ScriptedQuad: no Quad Template in Resources");

// The quad's corners at z = 0, seen from (0, 0, -4) with a vertical field of view whose
// half-angle's tangent is 0.5: it covers half the screen's height and 3/8 of its width.
constexpr float kHalfSize = 1.0f;
// At distance 4 the view reaches 4 * 0.5 = 2 units up and down, so a quad from -1 to 1 takes half
// the height. On a 4:3 screen it reaches 2.667 sideways, and 1 / 2.667 gives the 3/8. Changing one
// of these constants moves the quad's edges on screen.
constexpr float kCameraDistance = 4.0f;
constexpr float kFieldOfView = 53.130102f; // 2 atan(1/2) in degrees
// Differs from the quad's green in each channel, so a sample shows clearly which of the two it
// hit.
const M::Color kBackground{0.25f, 0.0f, 0.5f, 1.0f};
const M::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};

void LogColor(const char* where, M::Color c)
{
    char text[120];
    std::snprintf(text, sizeof text, "ScriptedQuad: %s %.4f %.4f %.4f", where, c.r, c.g, c.b);
    LogFromSampleScript(text);
}

// Reports what a mesh holds before anything is put in it. This mesh serves the log line only; the
// quad gets its own from the mesh filter.
void LogNewMesh()
{
    M::Mesh* mesh = M::Mesh_ctor();
    const M::Bounds bounds = M::Mesh_get_bounds(mesh);
    char text[200];
    std::snprintf(text, sizeof text,
                  "ScriptedQuad: a new mesh has %d vertices, bounds (%g, %g, %g) (%g, %g, %g) and %d indices",
                  int(quarn_array_length(M::Mesh_get_vertices(mesh))), bounds.m_Center.x, bounds.m_Center.y,
                  bounds.m_Center.z, bounds.m_Extents.x, bounds.m_Extents.y, bounds.m_Extents.z,
                  int(quarn_array_length(M::Mesh_GetIndices(mesh, 0))));
    LogFromSampleScript(text);
}

// The default fill function. Vertices go in first because the triangle indices refer to them.
void FillQuad(M::Mesh* mesh)
{
    // Corners run from lower left to lower right, upper right and upper left, as indices 0 to 3.
    QuarnList* vertices = quarn_list_new(quarn_list_class(QuarnClassOf<M::Vector3>), 4);
    for (const M::Vector3& v : {M::Vector3{-kHalfSize, -kHalfSize, 0}, M::Vector3{kHalfSize, -kHalfSize, 0},
                                M::Vector3{kHalfSize, kHalfSize, 0}, M::Vector3{-kHalfSize, kHalfSize, 0}})
        QuarnListAdd(vertices, v);
    M::Mesh_SetVertices(mesh, vertices);
    // Both windings: the quad shows whichever way the front face is chosen.
    QuarnList* triangles = quarn_list_new(quarn_list_class(quarn_corlib().int32Class), 12);
    // The first six indices make two triangles that run clockwise as the camera sees them, the
    // last six the same two counterclockwise. Whichever side is culled, one pair remains.
    for (int32_t index : {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3})
        QuarnListAdd(triangles, index);
    M::Mesh_SetTriangles(mesh, triangles, 0);
    // Brings the bounds in line with the new corners: centre (0, 0, 0), extents (1, 1, 0).
    M::Mesh_RecalculateBounds(mesh);
}

void ScriptedQuad_Start(ScriptedQuad* self)
{
    samples::ScriptedQuad_StartWith(self, &FillQuad);
}

// Must run after the frame has been drawn, which the coroutine sees to; earlier the pixels would
// not yet show the quad.
void ReadTheScreenBack()
{
    const int32_t width = M::Screen_get_width(), height = M::Screen_get_height();
    // Eight bits a channel, so the background's 0.25 cannot come back exactly: the nearest step,
    // 64/255, prints as 0.2510.
    M::Texture2D* shot = M::Texture2D_ctor(width, height, M::kTextureFormatRGB24, false);
    M::Texture2D_ReadPixels(shot, M::Rect{0, 0, float(width), float(height)}, 0, 0, false);
    M::Texture2D_Apply(shot, false, false);
    char text[120];
    std::snprintf(text, sizeof text, "ScriptedQuad: read %dx%d", int(width), int(height));
    LogFromSampleScript(text);
    LogColor("centre", M::Texture2D_GetPixelBilinear(shot, 0.5f, 0.5f));
    // The quad spans 0.25 to 0.75 of the height, so a sample at 0.02 lies well clear of it, while
    // the centre sample lies in its middle.
    LogColor("corner", M::Texture2D_GetPixelBilinear(shot, 0.02f, 0.02f));
}

// A coroutine written out as states: 0 hands back the wait and 1 does the work once the engine
// resumes it. The work comes after the state is set to -1, so a failure in it leaves the iterator
// finished and not ready to repeat.
bool ReadBack_MoveNext(ScriptedQuadReadBack* self)
{
    switch (self->state)
    {
    case 0:
        self->state = 1;
        self->current = quarn_object_new(QuarnClassOf<M::WaitForEndOfFrame>);
        return true;
    case 1:
        self->state = -1;
        self->current = nullptr;
        ReadTheScreenBack();
        return false;
    default:
        return false;
    }
}
QuarnObject* ReadBack_get_Current(ScriptedQuadReadBack* self) { return self->current; }
// Puts the iterator in its finished state, so a later MoveNext returns false without reading the
// screen.
void ReadBack_Dispose(ScriptedQuadReadBack* self) { self->state = -1; }
// The iterator runs once only; a caller that wants another pass has to create a new one.
void ReadBack_Reset(ScriptedQuadReadBack*) { quarn_raise_exception(quarn_not_supported_exception(nullptr)); }
// Nothing to set here: the owner is filled in by the code that creates the iterator.
void ReadBack_ctor(ScriptedQuadReadBack*) {}
} // namespace

// Calls fill once, with the new quad's mesh, before the first frame is drawn with it. The object
// passed as self also runs the coroutine.
void samples::ScriptedQuad_StartWith(M::MonoBehaviour* self, void (*fill)(M::Mesh* mesh))
{
    LogNewMesh();
    auto* source = static_cast<M::MeshRenderer*>(
        M::Resources_Load(s_TemplatePath.Get(), M::Object_TypeOf(QuarnClassOf<M::MeshRenderer>)));
    // Covers a missing template and one whose native side is gone. Returning here leaves the
    // camera untouched and starts no coroutine, so the log then has no "read" line.
    if (!M::Object_op_Implicit(source))
    {
        LogFromSampleScript(s_NoTemplate.Get());
        return;
    }
    // Instantiating a component copies its whole game object, so the quad is a new object and the
    // template stays as it was.
    auto* renderer = static_cast<M::MeshRenderer*>(M::Object_Instantiate(source));
    M::GameObject* quad = M::Component_get_gameObject(renderer);
    auto* filter = static_cast<M::MeshFilter*>(
        M::GameObject_AddComponent(quad, M::Object_TypeOf(QuarnClassOf<M::MeshFilter>)));
    fill(M::MeshFilter_get_mesh(filter));
    // Asks for the renderer's own material, not the shared one, so the green stays on this quad.
    M::Material_SetColor(M::Renderer_get_material(renderer), s_ColorName.Get(), kGreen);

    M::Camera* camera = M::Camera_get_main();
    // Only the position is set: the camera must already look along +z for the quad at the origin
    // to be centred.
    M::Transform_set_position(M::Component_get_transform(camera), M::Vector3{0, 0, -kCameraDistance});
    M::Camera_set_fieldOfView(camera, kFieldOfView);
    M::Camera_set_backgroundColor(camera, kBackground);

    auto* readBack = static_cast<ScriptedQuadReadBack*>(quarn_object_new(QuarnClassOf<ScriptedQuadReadBack>));
    // Set before the coroutine starts, since starting it already runs the first step.
    readBack->owner = self;
    M::MonoBehaviour_StartCoroutine(self, readBack);
}

void DeclareScriptedQuad(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_TemplatePath, &s_ColorName, &s_NoTemplate})
        literal->Declare();
    // The nested class below names the script class as its declaring class, so the script is
    // declared first and its result kept.
    const QuarnCorlib& c = quarn_corlib();
    // Used for get_Current alone, which is reached through the enumerator interface and is
    // therefore private, unlike the other iterator methods.
    const uint32_t hidden = kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot;
    QuarnClass* script = QuarnDeclareClass<ScriptedQuad>(image, "", "ScriptedQuad")
                             .Parent(QuarnClassOf<M::MonoBehaviour>)
                             .Method("Start", &ScriptedQuad_Start, kQuarnMethodPrivate);
    QuarnDeclareClass<ScriptedQuadReadBack>(image, "", "<ReadBack>c__Iterator0")
        .DeclaringClass(script)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &ScriptedQuadReadBack::current, kQuarnFieldPrivate)
        .Field("<>f__this", &ScriptedQuadReadBack::owner, kQuarnFieldPrivate)
        .Field("$PC", &ScriptedQuadReadBack::state, kQuarnFieldPrivate)
        .Method(".ctor", &ReadBack_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("MoveNext", &ReadBack_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &ReadBack_get_Current, hidden)
        .Virtual("Dispose", &ReadBack_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &ReadBack_Reset, kQuarnMethodPublic | kQuarnMethodFinal);
}
