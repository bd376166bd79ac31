/*
 * Forwards agent commands and queries from scripts to the engine's navigation functions. Vectors
 * arrive by value and leave by address, so SetDestination and set_velocity go through a private
 * helper that takes a pointer, while most other members call their slot directly. No path or speed
 * is remembered here; get_hasPath asks the engine on each call.
 */
#include "Managed/OrvexEngine/NavMeshAgent.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_NAV_MESH_AGENT_INTERNAL_CALLS(X)                                                               \
    X(SetDestinationCall,                                                                                    \
      "OrvexEngine.NavMeshAgent::INTERNAL_CALL_SetDestination(OrvexEngine.NavMeshAgent,OrvexEngine.Vector3&)", \
      bool (*)(NavMeshAgent*, Vector3*))                                                                     \
    X(SetVelocityCall, "OrvexEngine.NavMeshAgent::INTERNAL_set_velocity(OrvexEngine.Vector3&)",              \
      void (*)(NavMeshAgent*, Vector3*))                                                                     \
    X(GetHasPath, "OrvexEngine.NavMeshAgent::get_hasPath()", bool (*)(NavMeshAgent*))                        \
    X(StopInternalCall, "OrvexEngine.NavMeshAgent::StopInternal()", void (*)(NavMeshAgent*))                 \
    X(ResumeCall, "OrvexEngine.NavMeshAgent::Resume()", void (*)(NavMeshAgent*))                             \
    X(ResetPathCall, "OrvexEngine.NavMeshAgent::ResetPath()", void (*)(NavMeshAgent*))                       \
    X(SetSpeed, "OrvexEngine.NavMeshAgent::set_speed(System.Single)", void (*)(NavMeshAgent*, float))

// A Vector3& in a quoted name matches a Vector3* in the pointer type beside it, and the two must
// stay in step.
ORVEX_NAV_MESH_AGENT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

bool INTERNAL_CALL_SetDestination(NavMeshAgent* self, Vector3* target) { return SetDestinationCall()(self, target); }
// Kept as a function of its own, apart from the public setter, because it is also registered under
// this name as a private method.
void INTERNAL_set_velocity(NavMeshAgent* self, Vector3* value) { SetVelocityCall()(self, value); }
void StopInternal(NavMeshAgent* self) { StopInternalCall()(self); }
} // namespace

bool NavMeshAgent_SetDestination(NavMeshAgent* self, Vector3 target)
{
    // target is this call's own copy: the native side may not write through to the caller's.
    return INTERNAL_CALL_SetDestination(self, &target);
}
// The address is that of the parameter, which lives only until this call returns, so it is good
// for the length of the internal call and no longer.
void NavMeshAgent_set_velocity(NavMeshAgent* self, Vector3 value) { INTERNAL_set_velocity(self, &value); }
bool NavMeshAgent_get_hasPath(NavMeshAgent* self) { return GetHasPath()(self); }
// Goes through the StopInternal helper, which is registered too; Resume has no such helper and
// uses its slot at once.
void NavMeshAgent_Stop(NavMeshAgent* self) { StopInternal(self); }
void NavMeshAgent_Resume(NavMeshAgent* self) { ResumeCall()(self); }
void NavMeshAgent_ResetPath(NavMeshAgent* self) { ResetPathCall()(self); }
void NavMeshAgent_set_speed(NavMeshAgent* self, float value) { SetSpeed()(self, value); }

void DeclareNavMeshAgent(QuarnImage* image)
{
    // SetDestination's helper is static because its quoted name lists the agent as an explicit
    // parameter. The velocity helper is an instance method, as its name lists only the vector. The
    // sealed flag marks the class as one not to derive from.
    QuarnDeclareClass<NavMeshAgent>(image, "OrvexEngine", "NavMeshAgent")
        .Parent(QuarnClassOf<Behaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Method("SetDestination", &NavMeshAgent_SetDestination)
        .StaticMethod("INTERNAL_CALL_SetDestination", &INTERNAL_CALL_SetDestination, kQuarnMethodPrivate)
        .Method("set_velocity", &NavMeshAgent_set_velocity)
        .Method("INTERNAL_set_velocity", &INTERNAL_set_velocity, kQuarnMethodPrivate)
        .Method("get_hasPath", &NavMeshAgent_get_hasPath)
        .Method("Stop", &NavMeshAgent_Stop)
        .Method("StopInternal", &StopInternal, kQuarnMethodPrivate)
        .Method("Resume", &NavMeshAgent_Resume)
        .Method("ResetPath", &NavMeshAgent_ResetPath)
        .Method("set_speed", &NavMeshAgent_set_speed);
}
} // namespace OrvexEngine
