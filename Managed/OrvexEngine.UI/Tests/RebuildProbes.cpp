/*
 * Defines script classes for the UI tests whose virtual methods are the native functions here.
 * Most of those functions append a line to the shared ReceiverCalls() log, so a test can compare
 * which calls came and in what order. DeclareRebuildProbes binds functions and fields to the
 * classes and has to run before the New functions, which allocate through the same class handles.
 * A test steers a probe through its fields, such as the phase it acts in or whether it raises, and
 * steers the raycast filter also through a global hook.
 */
#include "Managed/OrvexEngine.UI/Tests/RebuildProbes.h"

#include <string>

#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Text/FontRebuildTracker.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
namespace UI = OrvexEngine::UI;

// The id goes last, so the rebuild of probe 7 in phase 2 is logged as "rebuild 2 7".
void NoteProbeCall(RebuildProbe* self, const std::string& what)
{
    ReceiverCalls().push_back(what + " " + std::to_string(self->id));
}

void Probe_Rebuild(RebuildProbe* self, UI::CanvasUpdatePhase phase)
{
    NoteProbeCall(self, "rebuild " + std::to_string(int32_t(phase)));
    // Every phase is logged, but the action runs only in the chosen one.
    if (int32_t(phase) != self->actPhase)
        return;
    switch (ProbeAction(self->action))
    {
    case ProbeAction::Record:
        break;
    case ProbeAction::RegisterOtherForLayout:
        // The registration is tried from inside a rebuild, and the registry's answer is logged as
        // "layout yes" or "layout no". The line carries no id; the probe's own rebuild line stands
        // before it.
        ReceiverCalls().push_back(std::string("layout ") +
                                  (UI::CanvasRebuildRegistry_TryRegisterForLayoutRebuild(self->other) ? "yes" : "no"));
        break;
    case ProbeAction::RegisterOtherForGraphic:
        ReceiverCalls().push_back(
            std::string("graphic ") + (UI::CanvasRebuildRegistry_TryRegisterForGraphicRebuild(self->other) ? "yes" : "no"));
        break;
    case ProbeAction::Raise:
        // The call was logged before the switch, so the log shows the rebuild even though it ends
        // in an exception.
        quarn_raise_exception(
            quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException", "probe failed"));
    }
}
OrvexEngine::Transform* Probe_Transform(RebuildProbe* self)
{
    return self->transform;
}
void Probe_LayoutDone(RebuildProbe* self)
{
    // Logged before the possible exception, so a failing callback still leaves its line.
    NoteProbeCall(self, "layout done");
    if (self->raiseWhenDone)
        quarn_raise_exception(
            quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException", "done failed"));
}
void Probe_GraphicDone(RebuildProbe* self)
{
    NoteProbeCall(self, "graphic done");
}
// Reports a flag that the test sets, so a probe can claim to be destroyed while its object is
// still alive.
bool Probe_IsDestroyed(RebuildProbe* self)
{
    return self->destroyed;
}
OrvexEngine::Rect ClipProbe_Rect(ClipRectProbe* self)
{
    return self->rect;
}
OrvexEngine::Font* FontClient_Font(FontClient* self)
{
    return static_cast<OrvexEngine::Font*>(self->font);
}
void FontClient_Changed(FontClient* self)
{
    ReceiverCalls().push_back("font changed " + std::to_string(self->id));
}
// Adds nothing to the base; it gives the tests a graphic class of their own to put on objects.
struct TestGraphic : UI::Graphic
{
};
struct MeshCounter : UI::BaseMeshEffect
{
};
// The base constructor has to be called explicitly, as native code does not chain to it by itself.
void TestGraphic_ctor(TestGraphic* self)
{
    UI::Graphic_ctor(self);
}
// Logs how many vertices arrive, for example "modify 4" for a quad, and leaves the mesh as it is.
void MeshCounter_Modify(MeshCounter*, UI::VertexHelper* vh)
{
    ReceiverCalls().push_back("modify " + std::to_string(UI::VertexHelper_get_currentVertCount(vh)));
}
bool Refuser_Accepts(RaycastRefuser* self, OrvexEngine::Vector2, OrvexEngine::Camera*)
{
    ReceiverCalls().push_back("asked");
    // The hook runs before accepts is read, so it can still change the answer, and it may start
    // another raycast that asks this same filter again.
    if (g_RaycastRefuserAsked)
        g_RaycastRefuserAsked();
    return self->accepts;
}
} // namespace

// Null means no hook. Whoever sets it has to clear it again, since it is shared by all refusers.
void (*g_RaycastRefuserAsked)() = nullptr;

FontClient* NewFontClient(int32_t id, QuarnObject* font)
{
    auto* client = static_cast<FontClient*>(quarn_object_new(QuarnClassOf<FontClient>));
    client->id = id;
    client->font = font;
    return client;
}

RebuildProbe* NewRebuildProbe(int32_t id, OrvexEngine::Transform* transform)
{
    auto* probe = static_cast<RebuildProbe*>(quarn_object_new(QuarnClassOf<RebuildProbe>));
    probe->id = id;
    // -1 is meant to match no phase, so a new probe only logs until a test picks a phase for it.
    probe->actPhase = -1;
    probe->transform = transform;
    return probe;
}

ClipRectProbe* NewClipRectProbe(OrvexEngine::Rect rect)
{
    auto* probe = static_cast<ClipRectProbe*>(quarn_object_new(QuarnClassOf<ClipRectProbe>));
    probe->rect = rect;
    return probe;
}

void DeclareRebuildProbes(QuarnImage* tests)
{
    // Each Virtual pairs a method name with a function above that takes the probe as its first
    // parameter, so the two signatures have to be kept in step.
    QuarnDeclareClass<RebuildProbe>(tests, "Tests", "RebuildProbe")
        .Interface(QuarnClassOf<UI::ICanvasRebuildElement>)
        .Field("id", &RebuildProbe::id)
        .Field("action", &RebuildProbe::action)
        .Field("actPhase", &RebuildProbe::actPhase)
        .Field("destroyed", &RebuildProbe::destroyed)
        .Field("raiseWhenDone", &RebuildProbe::raiseWhenDone)
        .Field("other", &RebuildProbe::other)
        .Field("transform", &RebuildProbe::transform)
        .Virtual("Rebuild", &Probe_Rebuild)
        .Virtual("get_transform", &Probe_Transform)
        .Virtual("OnLayoutDone", &Probe_LayoutDone)
        .Virtual("OnGraphicUpdateDone", &Probe_GraphicDone)
        .Virtual("IsDestroyed", &Probe_IsDestroyed);
    QuarnDeclareClass<ClipRectProbe>(tests, "Tests", "ClipRectProbe")
        .Interface(QuarnClassOf<UI::IClipRectSource>)
        .Field("rect", &ClipRectProbe::rect)
        .Virtual("get_canvasRect", &ClipProbe_Rect);
    QuarnDeclareClass<FontClient>(tests, "Tests", "FontClient")
        .Interface(QuarnClassOf<UI::IFontTextureClient>)
        .Field("id", &FontClient::id)
        .Field("font", &FontClient::font)
        .Virtual("get_font", &FontClient_Font)
        .Virtual("FontTextureChanged", &FontClient_Changed);
    // The constructor is registered under the runtime's reserved name .ctor, which calls for both
    // special-name flags.
    QuarnDeclareClass<TestGraphic>(tests, "Tests", "TestGraphic")
        .Parent(QuarnClassOf<UI::Graphic>)
        .Method(".ctor", &TestGraphic_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
    QuarnDeclareClass<MeshCounter>(tests, "Tests", "MeshCounter")
        .Parent(QuarnClassOf<UI::BaseMeshEffect>)
        .Virtual("ModifyMesh", &MeshCounter_Modify);
    // The MonoBehaviour parent lets the filter sit as a component beside a graphic, and the
    // interface is what makes it a raycast filter.
    QuarnDeclareClass<RaycastRefuser>(tests, "Tests", "RaycastRefuser")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Interface(QuarnClassOf<UI::IRaycastLocationFilter>)
        .Field("accepts", &RaycastRefuser::accepts)
        .Virtual("AcceptsRaycastAt", &Refuser_Accepts);
}
