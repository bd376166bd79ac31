/*
 * Makes one object both the raycaster that finds a pointer and the receiver of the events that
 * follow. Cast tests the pointer against a fixed rectangle around the Transform and appends a hit
 * that names its own object. The receiver methods each hand a word to Note, which logs it with the
 * object's name. The struct adds no fields, so the script itself remembers nothing from one event
 * to the next.
 */
#include "samples/Scripts/UITapTarget.h"

#include <string>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
namespace UI = OrvexEngine::UI;
using samples::UITapTarget;

constexpr float kHalfWidth = 100.0f;
constexpr float kHalfHeight = 60.0f;

void Cast(UITapTarget* self, UI::PointerEventRecord* record, QuarnList* results)
{
    const OrvexEngine::Vector3 centre =
        OrvexEngine::Transform_get_position(OrvexEngine::Component_get_transform(self));
    const OrvexEngine::Vector2 p = record->position;
    // The left and bottom edges count as inside, the right and top ones as outside. With the
    // centre at (300, 200), x may run from 200 up to but not including 400, and y from 140 up to
    // but not including 260. A miss leaves results untouched.
    if (p.x < centre.x - kHalfWidth || p.x >= centre.x + kHalfWidth || p.y < centre.y - kHalfHeight ||
        p.y >= centre.y + kHalfHeight)
        return;
    UI::UIRaycastHit hit{};
    hit.m_GameObject = OrvexEngine::Component_get_gameObject(self);
    hit.raycaster = self;
    // The number of hits already listed, read before this one is appended: 0 for an empty list, 2
    // after two earlier hits.
    hit.index = float(results->size);
    hit.screenPoint = p;
    UI::ListAppend(results, hit);
}
OrvexEngine::Camera* NoCamera(UITapTarget*)
{
    return nullptr;
}
int32_t NoPriority(UITapTarget*)
{
    return 0;
}

void Note(UITapTarget* self, const char* event)
{
    LogFromSampleScript(("UITapTarget: " + std::string(event) + " " + GameObjectNameOf(self)).c_str());
}
void Entered(UITapTarget* self, UI::PointerEventRecord*)
{
    Note(self, "enter");
}
void Exited(UITapTarget* self, UI::PointerEventRecord*)
{
    Note(self, "exit");
}
void Pressed(UITapTarget* self, UI::PointerEventRecord*)
{
    Note(self, "down");
}
void Released(UITapTarget* self, UI::PointerEventRecord*)
{
    Note(self, "up");
}
void Clicked(UITapTarget* self, UI::PointerEventRecord* record)
{
    Note(self, ("click " + std::to_string(record->pressCount)).c_str());
}
} // namespace

void DeclareUITapTarget(QuarnImage* image)
{
    // The signature of Cast is spelled out by hand, the record first and the list of hits second,
    // and must be kept in step with the function's parameters.
    QuarnDeclareClass<UITapTarget>(image, "", "UITapTarget")
        .Parent(QuarnClassOf<UI::UIRaycaster>)
        .Interface(QuarnClassOf<UI::IPointerEnterReceiver>)
        .Interface(QuarnClassOf<UI::IPointerExitReceiver>)
        .Interface(QuarnClassOf<UI::IPointerDownReceiver>)
        .Interface(QuarnClassOf<UI::IPointerUpReceiver>)
        .Interface(QuarnClassOf<UI::IPointerClickReceiver>)
        .AddMethod(
            "Cast",
            UI::ClosedTypeSignature(&Cast, true, QuarnTypeRef{},
                                    {QuarnTypeRefOf<UI::PointerEventRecord*>(),
                                     QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>))}),
            kQuarnMethodPublic | kQuarnMethodVirtual)
        .Virtual("get_rayCamera", &NoCamera)
        .Virtual("get_sortOrderPriority", &NoPriority)
        .Virtual("get_renderOrderPriority", &NoPriority)
        .Virtual("OnPointerEntered", &Entered)
        .Virtual("OnPointerExited", &Exited)
        .Virtual("OnPointerPressed", &Pressed)
        .Virtual("OnPointerReleased", &Released)
        .Virtual("OnPointerClicked", &Clicked);
}
