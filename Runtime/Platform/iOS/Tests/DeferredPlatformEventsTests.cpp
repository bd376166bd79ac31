/*
 * Checks that the shell's event calls only raise flags and that ProcessDeferredPlatformEvents
 * turns them into messages. The fixture builds a small object system with one active and one
 * inactive game object, and a handler on their Transforms writes each pause message to s_Received.
 * The test runs a table of flag combinations: raise the flags, see that nothing has arrived,
 * process, compare, then process once more.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/AdEvents.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
// Static because the handler in SetUp captures nothing and could not reach a member of the
// fixture.
std::vector<std::string> s_Received;

// Active game objects that note each "OnApplicationPause" they are sent.
class DeferredPlatformEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the object statics that exist already, so that only the classes registered here
        // are known; TearDown initialises them again for whatever runs next.
        CleanupObjectStatics();
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        // Comes after both classes are registered, since the table is built from the registered
        // classes.
        Object::BuildDerivationTable();
        InitializeClass_GameObject();
        MessageHandler::Initialize();
        // Registered after the message handler exists and before ResolveCallbacks, so that the
        // resolved callbacks include it.
        RegisterMessageHandler(
            ClassID(Transform), kOnApplicationPause,
            [](Object* receiver, int, MessageData& data) {
                s_Received.push_back(std::string(static_cast<Transform*>(receiver)->GetGameObject().GetName()) +
                                     (data.GetData<bool>() ? " paused" : " resumed"));
            },
            100001);
        GetMessageHandler().ResolveCallbacks();
        s_Received.clear();
        // The flags belong to the whole process; one left over from elsewhere would be delivered
        // in the first case.
        GetDeferredPlatformEvents() = DeferredPlatformEvents();
        m_Active = &CreateGameObject("active", "Transform", nullptr);
        m_Inactive = &CreateGameObject("inactive", "Transform", nullptr);
        // It carries a Transform too, so a message that reached it would add an "inactive paused"
        // that no case expects.
        m_Inactive->Deactivate(kNormalDeactivate);
    }
    void TearDown() override
    {
        // The objects go first, while the message handler and the class data they were created
        // with still exist.
        DestroyObjectImmediate(m_Active);
        DestroyObjectImmediate(m_Inactive);
        DestroyMessageHandler();
        CleanupClass_GameObject();
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    GameObject* m_Active = nullptr;
    GameObject* m_Inactive = nullptr;
};

// The shell's notifications only set flags; the frame's step delivers each once, pause
// before resume, to the active objects.
TEST_F(DeferredPlatformEventsTest, EachFlagIsDeliveredOnceInItsFrame)
{
    const struct
    {
        bool pause, resume, displays;
        std::vector<std::string> received;
    } cases[] = {
        {false, false, false, {}},
        {true, false, false, {"active paused"}},
        {false, true, false, {"active resumed"}},
        {true, true, true, {"active paused", "active resumed"}},
        {false, false, true, {}}, // without scripts no one hears of the displays or the ads
    };
    for (const auto& c : cases)
    {
        s_Received.clear();
        if (c.pause)
            OrvexWillPause();
        if (c.resume)
            OrvexWillResume();
        // Written directly, which also sets it to false for the cases without a display change.
        GetDeferredPlatformEvents().displaysChanged = c.displays;
        if (c.displays)
        {
            // The five ad events share the displays column: they must be cleared like the rest
            // while adding nothing to the received list.
            OrvexADBannerActionFinished();
            OrvexADBannerDidLoad();
            OrvexADBannerDidFail();
            OrvexADInterstitialDidLoad();
            OrvexADInterstitialActionBegins();
        }
        EXPECT_EQ(s_Received, std::vector<std::string>{}) << "nothing before the frame's step";
        ProcessDeferredPlatformEvents();
        EXPECT_EQ(s_Received, c.received);
        // A reference to the live flags, read after the step has run.
        const DeferredPlatformEvents& left = GetDeferredPlatformEvents();
        EXPECT_FALSE(left.willPause || left.willResume || left.displaysChanged || left.adBannerActionFinished ||
                     left.adBannerDidLoad || left.adBannerDidFail || left.adInterstitialDidLoad ||
                     left.adInterstitialActionBegins)
            << "every flag is cleared";
        // Emptied so that the comparison after the second step sees only what that step delivered.
        s_Received.clear();
        ProcessDeferredPlatformEvents();
        EXPECT_EQ(s_Received, std::vector<std::string>{}) << "and delivered only once";
    }
}
} // namespace
