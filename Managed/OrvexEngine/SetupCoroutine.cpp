/*
 * Lets a behaviour's method be called by name through reflection, with no argument or with one.
 * The static method registered here turns the managed name into UTF-8, packs the value into an
 * argument array and returns whatever the invoked member returns.
 */
#include "Managed/OrvexEngine/SetupCoroutine.h"

#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnReflection.h"

namespace OrvexEngine
{
namespace
{
// Invoke a method; instance; public and non-public.
constexpr uint32_t kInvokeMemberFlags =
    kQuarnBindingInvokeMethod | kQuarnBindingInstance | kQuarnBindingPublic | kQuarnBindingNonPublic;
static_assert(kInvokeMemberFlags == 308, "the flags the message delivery's fallback relies on");

QuarnObject* SetupCoroutine_InvokeMember(QuarnObject* behaviour, QuarnString* name, QuarnObject* value)
{
    if (!behaviour)
        quarn_throw_null_reference();
    // A null value leaves args null, meaning a call without arguments, so a null cannot be passed
    // on as an argument.
    QuarnArray* args = nullptr;
    if (value)
    {
        args = quarn_array_new(quarn_corlib().objectClass, 1);
        quarn_array_set_ref_checked(args, 0, value);
    }
    char* text = quarn_string_to_utf8(name);
    // Copied so that the runtime's buffer can be freed before the call.
    const std::string methodName = text ? text : "";
    quarn_free(text);
    return quarn_reflection_invoke_member(quarn_object_class(behaviour), methodName.c_str(),
                                          kInvokeMemberFlags, behaviour, args);
}
} // namespace

void DeclareSetupCoroutine(QuarnImage* image)
{
    QuarnDeclareClass<SetupCoroutine>(image, "OrvexEngine", "SetupCoroutine")
        .StaticMethod("InvokeMember", &SetupCoroutine_InvokeMember);
}
} // namespace OrvexEngine
