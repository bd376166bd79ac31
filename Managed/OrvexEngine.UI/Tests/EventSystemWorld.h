#pragma once
// Test classes of the event system and pointer module tests, declared into the test
// assembly by UIWorld:
//   "Tests"."TestModule": a PointerModule whose wish to activate and support are fields;
//     records "update|activate|deactivate|process <id>" and, while touching, moves finger 0
//     to fingerPosition and processes hover
//   "Tests"."FakeRaycaster": appends its prepared hits, when the pointer lies in
//     [minX, maxX) x [minY, maxY), with its own priorities and camera
//   "Tests"."HoverProbe": records "<operation> <object name>" for enter, exit, up, drag
//     begin, drag, select and deselect (only counts them when quiet); selecting it selects
//     reselect (a nested selection)
#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/PointerModule.h"
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct TestModule : OrvexEngine::UI::PointerModule
{
    int32_t id;
    bool wants;
    bool supported;
    bool touching;
    bool quiet; ///< records nothing
    OrvexEngine::Vector2 fingerPosition;
};

struct FakeRaycaster : OrvexEngine::UI::UIRaycaster
{
    QuarnList* hits; ///< List<UIRaycastHit>; raycaster and index are filled at each cast
    OrvexEngine::Camera* camera;
    int32_t sortOrder;
    int32_t renderOrder;
    float minX;
    float maxX;
    float minY;
    float maxY;
};

struct HoverProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* reselect;
    bool quiet;    ///< counts without recording
    int32_t calls; ///< every call, recorded or not
    // On enter (on exit with actOnExit): the probe's object moves under moveUnder, and
    // disable is disabled.
    OrvexEngine::Transform* moveUnder;
    OrvexEngine::Behaviour* disable;
    bool actOnExit;
};
/// Called by every probe's enter after it is recorded, while set: a handler's own code.
std::function<void(HoverProbe*)>& HoverProbeEnterHook();

/// The UI world with builders for event systems, test modules, fake raycasters and probes.
class EventSystemWorldTest : public UIWorldTest
{
protected:
    OrvexEngine::UI::EventSystem* AddEventSystem(GameObject& go, bool enabled = true)
    {
        return Wrapper<OrvexEngine::UI::EventSystem>(
            AddToolkitComponent(go, QuarnClassOf<OrvexEngine::UI::EventSystem>, enabled));
    }
    TestModule* AddModule(GameObject& go, int32_t id, bool wants, bool supported = true)
    {
        auto* module = Wrapper<TestModule>(AddToolkitComponent(go, TestClass("TestModule")));
        module->id = id;
        module->wants = wants;
        module->supported = supported;
        return module;
    }
    FakeRaycaster* AddRaycaster(GameObject& go, int32_t sortOrder = 0)
    {
        auto* raycaster = Wrapper<FakeRaycaster>(AddToolkitComponent(go, TestClass("FakeRaycaster")));
        raycaster->sortOrder = sortOrder;
        return raycaster;
    }
    static void AddHit(FakeRaycaster* raycaster, GameObject& target, int32_t depth, float distance)
    {
        OrvexEngine::UI::UIRaycastHit hit{};
        hit.m_GameObject = Wrapper<OrvexEngine::GameObject>(target);
        hit.depth = depth;
        hit.distance = distance;
        OrvexEngine::UI::ListAppend(raycaster->hits, hit);
    }
    HoverProbe* AddProbe(GameObject& go)
    {
        return Wrapper<HoverProbe>(AddToolkitComponent(go, TestClass("HoverProbe")));
    }
    static OrvexEngine::GameObject* Managed(GameObject& go) { return Wrapper<OrvexEngine::GameObject>(go); }
    static OrvexEngine::UI::PointerEventRecord* Pointer()
    {
        return OrvexEngine::UI::NewPointerEventRecord(nullptr);
    }
    /// The names of the hit objects, in list order.
    static std::vector<std::string> HitNames(QuarnList* hits)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < hits->size; ++i)
            names.push_back(TextOf(OrvexEngine::Object_get_name(
                hits->items->Data<OrvexEngine::UI::UIRaycastHit>()[i].m_GameObject)));
        return names;
    }
    static QuarnList* NewHitList()
    {
        return quarn_list_new(quarn_list_class(QuarnClassOf<OrvexEngine::UI::UIRaycastHit>), 0);
    }
};
