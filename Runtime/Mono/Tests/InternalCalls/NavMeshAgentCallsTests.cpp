// The NavMeshAgent internal calls through the engine API's members: they reach the native
// agent (here one that no navigation mesh placed), and every one of the seven raises an empty
// NullReferenceException once the agent is destroyed.
#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/NavMeshAgent.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace M = OrvexEngine;

namespace
{
// Builds a bare agent on a game object and drives it through its managed wrapper, first alive and
// then destroyed.
class NavMeshAgentCallsTest : public InternalCallTest
{
protected:
    // Produces the component directly and calls Reset() before attaching it to the new object. The
    // reference is good until the test destroys the agent.
    NavMeshAgent& MakeAgent()
    {
        GameObject& g = Make("Agent");
        auto* agent = static_cast<NavMeshAgent*>(Object::Produce(ClassID(NavMeshAgent), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
        agent->Reset();
        g.AddComponentInternal(agent);
        return *agent;
    }
};

TEST_F(NavMeshAgentCallsTest, TheCallsReachTheAgentAndADestroyedAgentRaisesAnEmptyNullReference)
{
    NavMeshAgent& native = MakeAgent();
    auto* agent = Wrap<M::NavMeshAgent>(native);
    M::NavMeshAgent_set_speed(agent, 7);
    EXPECT_EQ(native.GetSpeed(), 7.0f);
    // A negative speed is stored as 0, not refused or kept.
    M::NavMeshAgent_set_speed(agent, -1);
    EXPECT_EQ(native.GetSpeed(), 0.0f);
    EXPECT_FALSE(M::NavMeshAgent_SetDestination(agent, M::Vector3{1, 0, 1}));
    EXPECT_FALSE(M::NavMeshAgent_get_hasPath(agent));
    M::NavMeshAgent_Stop(agent);
    const std::vector<std::string> logged = Logged();
    // The log is read from its end, so earlier lines do not matter. The check on the size must
    // come first, because size() - 2 is unsigned and would wrap around with fewer than two lines.
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2],
              "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.");
    EXPECT_EQ(logged.back(), "\"Stop\" can only be called on an active agent that has been placed on a NavMesh.");

    // From here on the wrapper has no native agent. The same Stop and SetDestination that just
    // logged a line must now raise instead.
    DestroyObjectImmediate(&native);
    const std::vector<std::function<void()>> calls = {
        [&] { M::NavMeshAgent_SetDestination(agent, M::Vector3{1, 0, 1}); },
        [&] { M::NavMeshAgent_set_velocity(agent, M::Vector3{1, 0, 0}); },
        [&] { M::NavMeshAgent_get_hasPath(agent); },
        [&] { M::NavMeshAgent_Stop(agent); },
        [&] { M::NavMeshAgent_Resume(agent); },
        [&] { M::NavMeshAgent_ResetPath(agent); },
        [&] { M::NavMeshAgent_set_speed(agent, 1); },
    };
    // The index in the failure text tells which entry of the list did not raise.
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(RaisedBy(calls[i]), "NullReferenceException: ") << "call " << i;
}
} // namespace
