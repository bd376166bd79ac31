// Event records, the event chain and the functors' record conversion, on game objects
// made in code.
#include <gtest/gtest.h>

#include <string>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Objects/Transform.h"
#include "Platform/Quarn/QuarnException.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

// The converted text is copied into the string before the buffer goes back through quarn_free,
// because the caller owns that buffer. A conversion that yields null reads as an empty string.
std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

class EventRecordTest : public UIWorldTest
{
};

TEST_F(EventRecordTest, NewRecordsStartAsTabled)
{
    // The record is made without an event system, so each value checked here comes from the
    // constructor itself.
    UI::PointerEventRecord* p = UI::NewPointerEventRecord(nullptr);
    EXPECT_EQ(p->pointerKey, -1);
    EXPECT_TRUE(p->dragThresholdApplies);
    EXPECT_EQ(p->button, UI::PointerButton::Left);
    ASSERT_NE(p->hoveredObjects, nullptr);
    EXPECT_EQ(p->hoveredObjects->size, 0);
    EXPECT_FALSE(UI::PointerEventRecord_HasMoved(p));
    // Only y changes, and to a negative value. A movement test that looked at x alone, or for
    // values above zero, would miss it, and the scroll check below must stay unaffected by it.
    p->delta = M::Vector2{0.0f, -0.5f};
    EXPECT_TRUE(UI::PointerEventRecord_HasMoved(p));
    EXPECT_FALSE(UI::PointerEventRecord_HasScrolled(p));
    EXPECT_EQ(UI::PointerEventRecord_get_hoverCamera(p), nullptr) << "no raycaster, no camera";
    EXPECT_EQ(UI::NewMoveEventRecord(nullptr)->direction, UI::MoveDirection::None);

    UI::EventRecord_Use(p);
    EXPECT_TRUE(UI::EventRecord_IsUsed(p));
    UI::EventRecord_Reset(p);
    EXPECT_FALSE(UI::EventRecord_IsUsed(p));
    EXPECT_NE(Utf8(UI::PointerEventRecord_ToString(p)).find("<b>Position</b>: (0.0, 0.0)"), std::string::npos);
}

// The setter shifts the old pressed object into lastPressedObject before it stores the new one.
// Going from null to A to B leaves A as the last object. Setting B again must not shift, or B
// would overwrite A and the earlier press would be lost.
TEST_F(EventRecordTest, PressedObjectMovesToLastOnlyWhenItChanges)
{
    auto* a = Wrapper<M::GameObject>(MakeObject("A"));
    auto* b = Wrapper<M::GameObject>(MakeObject("B"));
    UI::PointerEventRecord* p = UI::NewPointerEventRecord(nullptr);
    UI::PointerEventRecord_set_pressedObject(p, a);
    UI::PointerEventRecord_set_pressedObject(p, b);
    EXPECT_EQ(p->lastPressedObject, a);
    UI::PointerEventRecord_set_pressedObject(p, b);
    EXPECT_EQ(p->lastPressedObject, a) << "the same object again keeps the last one";
    EXPECT_EQ(UI::PointerEventRecord_get_pressedObject(p), b);
}

TEST_F(EventRecordTest, AClearedHitHasNoTargetAndNoDescription)
{
    UI::UIRaycastHit hit{};
    hit.m_GameObject = Wrapper<M::GameObject>(MakeObject("Hit"));
    hit.distance = 3.0f;
    UI::UIRaycastHit_Clear(&hit);
    EXPECT_FALSE(UI::UIRaycastHit_HasTarget(&hit));
    EXPECT_EQ(hit.m_GameObject, nullptr);
    EXPECT_EQ(hit.distance, 0.0f);
    // The hit was value-initialised, so this 1 can only come from the clear: it puts the normal
    // back to pointing up instead of zeroing every field.
    EXPECT_EQ(hit.worldNormal.y, 1.0f);
    EXPECT_EQ(Utf8(UI::UIRaycastHit_ToString(&hit)), "");
    hit.m_GameObject = Wrapper<M::GameObject>(MakeObject("NoRaycaster"));
    EXPECT_FALSE(UI::UIRaycastHit_HasTarget(&hit)) << "a hit needs its raycaster too";
}

// The chain holds transforms, not game objects, and includes the starting object itself. Three
// parent steps above Leaf therefore give four entries.
TEST_F(EventRecordTest, BuildEventChainRunsFromTheLeafToTheTop)
{
    GameObject& top = MakeObject("Top");
    GameObject& one = MakeObject("One", &top);
    GameObject& two = MakeObject("Two", &one);
    GameObject& leaf = MakeObject("Leaf", &two);
    ASSERT_TRUE(M::Object_op_Implicit(Wrapper<M::GameObject>(leaf))) << "a live wrapper";
    ASSERT_NE(M::GameObject_get_transform(Wrapper<M::GameObject>(leaf)), nullptr);
    // The dispatch's own list is reused for each build below, which brings out what a reused list
    // must guarantee: old entries go, the size shrinks and the version moves on.
    QuarnList* chain = UI::EventDispatch_ChainList();
    QuarnListAdd<QuarnObject*>(chain, nullptr); // stale content goes
    UI::BuildEventChain(Wrapper<M::GameObject>(leaf), chain);
    ASSERT_EQ(chain->size, 4);
    GameObject* expected[] = {&leaf, &two, &one, &top};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(QuarnListGet<QuarnObject*>(chain, i), ManagedWrapperOf(expected[i]->GetTransform())) << i;
    const int32_t version = chain->version;
    // Starting at One leaves only One and Top, so the same list shrinks from four entries to two.
    UI::BuildEventChain(Wrapper<M::GameObject>(one), chain);
    ASSERT_EQ(chain->size, 2);
    EXPECT_EQ(QuarnListGet<QuarnObject*>(chain, 0), ManagedWrapperOf(one.GetTransform()));
    EXPECT_NE(chain->version, version) << "enumerators of the old chain must fail";
    // Slots 2 and 3 lie past the new size, so the backing array is read directly. They held One
    // and Top from the first build and must be null now.
    for (int32_t i = 2; i < 4; ++i)
        EXPECT_EQ(chain->items->Data<QuarnObject*>()[i], nullptr) << "no stale link keeps " << i << " alive";
    UI::BuildEventChain(nullptr, chain);
    EXPECT_EQ(chain->size, 0) << "a null root gives an empty chain";
    EXPECT_EQ(chain->items->Data<QuarnObject*>()[0], nullptr);

    // This list starts with no capacity, so the build has to grow it before it can store the four
    // transforms.
    QuarnList* roomless = quarn_list_new(quarn_list_class(QuarnClassOf<M::Transform>), 0);
    UI::BuildEventChain(Wrapper<M::GameObject>(leaf), roomless);
    ASSERT_EQ(roomless->size, 4) << "a list without room grows";
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(QuarnListGet<QuarnObject*>(roomless, i), ManagedWrapperOf(expected[i]->GetTransform())) << i;
}

TEST_F(EventRecordTest, AFunctorGivenTheWrongRecordRaisesTheArgumentErrorNamingBoth)
{
    MonoBehaviour& receiver = AddToolkitComponent(MakeObject("Receiver"), TestClass("TripleReceiver"));
    UI::SystemEventRecord* plain = UI::NewSystemEventRecord(nullptr);
    std::string raised;
    // The managed exception arrives as a native wrapper. Its class name and message are joined
    // into one string; if nothing is raised, the string stays empty and the first check below
    // fails.
    try
    {
        UI::EventFunctor_Invoke(UI::EventDispatch_get_pointerClickFunctor(), ManagedWrapperOf(receiver), plain);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        raised = std::string(quarn_class_name(quarn_object_class(e.GetException()))) + ": " +
                 Utf8(quarn_exception_message(e.GetException()));
    }
    EXPECT_NE(raised.find("ArgumentException"), std::string::npos) << raised;
    EXPECT_NE(raised.find("SystemEventRecord"), std::string::npos) << raised;
    EXPECT_NE(raised.find("PointerEventRecord"), std::string::npos) << raised;
    // No recorded call means the record was refused before the receiver was reached, not after.
    EXPECT_TRUE(ReceiverCalls().empty());

    // The right record reaches the operation; submit takes the record as it is.
    UI::EventFunctor_Invoke(UI::EventDispatch_get_pointerClickFunctor(), ManagedWrapperOf(receiver),
                            UI::NewPointerEventRecord(nullptr));
    UI::EventFunctor_Invoke(UI::EventDispatch_get_submitFunctor(), ManagedWrapperOf(receiver), plain);
    EXPECT_EQ(ReceiverCalls(), (std::vector<std::string>{"TripleReceiver Receiver OnPointerClicked",
                                                         "TripleReceiver Receiver OnSubmitted"}));
}
} // namespace
