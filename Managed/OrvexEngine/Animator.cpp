/*
 * Sets animator parameters and triggers, reads the controller and hashes names by calling native
 * functions looked up by their managed signatures. A table of slots, signatures and function types
 * expands into one accessor per native function; the accessor gives a function pointer, which is
 * then called with the arguments. The setters pass through one more layer, private functions that
 * are registered beside the public ones. The state and transition records also use the name hash,
 * comparing numbers instead of text.
 */
#include "Managed/OrvexEngine/Animator.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_ANIMATOR_INTERNAL_CALLS(X)                                                                     \
    X(SetBoolStringCall, "OrvexEngine.Animator::SetBoolString(System.String,System.Boolean)",               \
      void (*)(Animator*, QuarnString*, bool))                                                               \
    X(SetTriggerStringCall, "OrvexEngine.Animator::SetTriggerString(System.String)",                        \
      void (*)(Animator*, QuarnString*))                                                                     \
    X(ResetTriggerStringCall, "OrvexEngine.Animator::ResetTriggerString(System.String)",                    \
      void (*)(Animator*, QuarnString*))                                                                     \
    X(GetRuntimeAnimatorController, "OrvexEngine.Animator::get_runtimeAnimatorController()",                \
      RuntimeAnimatorController* (*)(Animator*))                                                             \
    X(StringToHashCall, "OrvexEngine.Animator::StringToHash(System.String)", int32_t (*)(QuarnString*))

// Each row becomes a function named after its slot, hence the double parentheses in the calls: the
// first pair fetches the pointer, the second calls it. The signature text and the function type in
// a row must change together, because the compiler cannot check one against the other.
ORVEX_ANIMATOR_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

// The private members of the same names as the internal calls.
void SetBoolString(Animator* self, QuarnString* name, bool value) { SetBoolStringCall()(self, name, value); }
void SetTriggerString(Animator* self, QuarnString* name) { SetTriggerStringCall()(self, name); }
void ResetTriggerString(Animator* self, QuarnString* name) { ResetTriggerStringCall()(self, name); }
} // namespace

void Animator_SetBool(Animator* self, QuarnString* name, bool value) { SetBoolString(self, name, value); }
void Animator_SetTrigger(Animator* self, QuarnString* name) { SetTriggerString(self, name); }
void Animator_ResetTrigger(Animator* self, QuarnString* name) { ResetTriggerString(self, name); }
RuntimeAnimatorController* Animator_get_runtimeAnimatorController(Animator* self)
{
    return GetRuntimeAnimatorController()(self);
}
// Needs no animator, which is why the state and transition records can call it with just a string.
int32_t Animator_StringToHash(QuarnString* name) { return StringToHashCall()(name); }

// The parents given here repeat the C++ base structs, so a change to either must be made in both.
void DeclareAnimator(QuarnImage* image)
{
    QuarnDeclareClass<RuntimeAnimatorController>(image, "OrvexEngine", "RuntimeAnimatorController")
        .Parent(QuarnClassOf<Object>);
    QuarnDeclareClass<Animator>(image, "OrvexEngine", "Animator")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("SetBool", &Animator_SetBool)
        .Method("SetTrigger", &Animator_SetTrigger)
        .Method("ResetTrigger", &Animator_ResetTrigger)
        .Method("get_runtimeAnimatorController", &Animator_get_runtimeAnimatorController)
        .StaticMethod("StringToHash", &Animator_StringToHash)
        .StaticMethod("SetBoolString", &SetBoolString, kQuarnMethodPrivate)
        .StaticMethod("SetTriggerString", &SetTriggerString, kQuarnMethodPrivate)
        .StaticMethod("ResetTriggerString", &ResetTriggerString, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
