#pragma once
// OrvexEngine.Animator: parameters and triggers by name, the controller, name hashes; and
// OrvexEngine.RuntimeAnimatorController, the controller asset it plays.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Animator : Behaviour
{
};

struct RuntimeAnimatorController : Object
{
};

void Animator_SetBool(Animator* self, QuarnString* name, bool value);
void Animator_SetTrigger(Animator* self, QuarnString* name);
void Animator_ResetTrigger(Animator* self, QuarnString* name);
RuntimeAnimatorController* Animator_get_runtimeAnimatorController(Animator* self);
int32_t Animator_StringToHash(QuarnString* name);

void DeclareAnimator(QuarnImage* image);
} // namespace OrvexEngine
