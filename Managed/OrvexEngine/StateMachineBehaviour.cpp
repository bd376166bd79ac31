/*
 * Registers the base class for scripts that react to animator states, giving every message an
 * empty virtual body to override. Messages sharing a parameter list share one function, so
 * registration is a pair of loops over names.
 */
#include "Managed/OrvexEngine/StateMachineBehaviour.h"

#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/AnimatorStateInfo.h"

namespace OrvexEngine
{
namespace
{
// The animator's messages: empty until a script overrides them.
void OnState(StateMachineBehaviour*, Animator*, AnimatorStateInfo, int32_t) {}
void OnStateNoLayer(StateMachineBehaviour*, Animator*, AnimatorStateInfo) {}
void OnStateMachine(StateMachineBehaviour*, Animator*, int32_t) {}
void OnStateMachineNoPath(StateMachineBehaviour*, Animator*) {}
// Runs the base class's construction; this type has nothing of its own to set up.
void Construct(StateMachineBehaviour* self)
{
    ScriptableObject_Construct(self);
}
} // namespace

void DeclareStateMachineBehaviour(QuarnImage* image)
{
    QuarnClassBuilder builder =
        QuarnDeclareClass<StateMachineBehaviour>(image, "OrvexEngine", "StateMachineBehaviour");
    builder.Parent(QuarnClassOf<ScriptableObject>).Method(".ctor", &Construct);
    // Each name is registered twice, with and without the trailing integer, so a script can
    // override either form.
    for (const char* message : {"OnStateEnter", "OnStateUpdate", "OnStateExit", "OnStateMove", "OnStateIK"})
        builder.Virtual(message, &OnState).Virtual(message, &OnStateNoLayer);
    for (const char* message : {"OnStateMachineEnter", "OnStateMachineExit"})
        builder.Virtual(message, &OnStateMachine).Virtual(message, &OnStateMachineNoPath);
}
} // namespace OrvexEngine
