/*
 * Delivers one animation event to the scripts on the animated game object by calling the method
 * the event names. FireAnimationEvent walks the components and, for each script that has the
 * method, stores the senders in the event and passes it to CallEventMethod. That builds a
 * ManagedEventRecord, lets AddEventArgument pick an argument by the method's parameter type, and
 * invokes the method. The senders travel inside the event itself, so they must be set before the
 * record is built and are cleared after each call.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include <cstring>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
// The block copied to the start of a managed AnimationEvent's fields.
struct ManagedEventRecord
{
    float time;
    // Fills the gap after the four-byte time, so that the eight-byte pointer that follows starts
    // at offset 8.
    int32_t padding;
    ScriptingStringPtr functionName;
    ScriptingStringPtr stringParameter;
    ScriptingObjectPtr objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    ScriptingObjectPtr stateSender;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
};
// The last field, clipInfo, starts at 92 and takes 8 bytes, which gives 100. The struct itself is
// rounded up to its pointer alignment, so sizeof would copy tail bytes that belong to no field.
constexpr size_t kManagedEventRecordSize = 100;
// The record is copied as raw bytes, so a moved field would land in the wrong managed field
// without any error. These checks stop the build instead.
static_assert(offsetof(ManagedEventRecord, stateSender) == 48 &&
                  offsetof(ManagedEventRecord, stateInfo) == 56 &&
                  offsetof(ManagedEventRecord, clipInfo) == 92 &&
                  sizeof(ManagedEventRecord) >= kManagedEventRecordSize,
              "the managed AnimationEvent's field block");
constexpr size_t kManagedFieldsStart = 16;

ScriptingStringPtr NewString(const EngineString& s)
{
    return NewScriptingStringFromUTF8Length(s.data(), int32_t(s.size()));
}

// The wrapper comes from the caller, while the two strings are created here for every call, even
// if the method takes no argument.
ManagedEventRecord MakeRecord(const AnimationEvent& e, ScriptingObjectPtr objectWrapper)
{
    // Value initialisation leaves stateInfo and clipInfo zeroed when the event has no such sender.
    ManagedEventRecord r{};
    r.time = e.time;
    r.functionName = NewString(e.functionName);
    r.stringParameter = NewString(e.data);
    r.objectReferenceParameter = objectWrapper;
    r.floatParameter = e.floatParameter;
    r.intParameter = e.intParameter;
    r.messageOptions = e.messageOptions;
    // The state is tested first, so an event with both a state and clip info gets 1; clip info
    // alone gives 2, and neither gives 0.
    r.source = e.stateSender ? 1 : e.clipInfoSender ? 2 : 0;
    r.stateSender = e.stateSender ? e.stateSender->GetScriptingWrapper() : nullptr;
    if (e.stateInfoSender)
        r.stateInfo = *e.stateInfoSender;
    if (e.clipInfoSender)
        r.clipInfo = *e.clipInfoSender;
    return r;
}

/// Adds the argument the method's parameter takes; false when it takes none of the kinds an
/// event can give.
bool AddEventArgument(ScriptingInvocation& call, const AnimationEvent& e, const ManagedEventRecord& record)
{
    const int count = GetScriptingMethodParameterCount(call.method);
    if (count == 0)
        return true;
    if (count != 1)
        return false;
    // Exact class matches are tried first, then the engine object and enum cases, which each cover
    // a whole family of classes.
    ScriptingClassPtr parameter = GetScriptingClassFromType(GetScriptingMethodParameterType(call.method, 0));
    if (!parameter)
        return false;
    if (parameter == FindScriptingClass("mscorlib.dll", "System", "Single"))
        call.arguments.AddFloat(e.floatParameter);
    else if (parameter == FindScriptingClass("mscorlib.dll", "System", "Int32"))
        call.arguments.AddInt(e.intParameter);
    else if (parameter == FindScriptingClass("mscorlib.dll", "System", "String"))
        call.arguments.AddObject(record.stringParameter);
    else if (ScriptingClassPtr eventClass = GetAnimationScriptingClasses().animationEvent;
             parameter == eventClass)
    {
        // Only a method that takes the event class pays for this managed object; the other kinds
        // use a single value from the event or record.
        ScriptingObjectPtr managed = NewScriptingObject(eventClass);
        if (!managed)
            return false;
        std::memcpy(reinterpret_cast<char*>(managed) + kManagedFieldsStart, &record, kManagedEventRecordSize);
        call.arguments.AddObject(managed);
    }
    else if (ScriptingClassPtr engineObject = GetCommonScriptingClasses().object;
             engineObject && IsScriptingClassSubclassOf(parameter, engineObject))
    {
        ScriptingObjectPtr wrapper = record.objectReferenceParameter;
        // A null reference is passed on as null, but an object of a class the parameter can't hold
        // refuses the call.
        if (wrapper && !IsScriptingClassSubclassOf(GetScriptingObjectClass(wrapper), parameter))
            return false;
        call.arguments.AddObject(wrapper);
    }
    else if (IsScriptingClassEnum(parameter))
        call.arguments.AddEnum(e.intParameter);
    else
        return false;
    return true;
}

void CallEventMethod(MonoBehaviour& script, ScriptingMethodPtr method, AnimationEvent& e)
{
    ScriptingObjectPtr objectWrapper = GetOrCreateScriptingWrapper(e.objectReferenceParameter);
    const ManagedEventRecord record = MakeRecord(e, objectWrapper);
    ScriptingInvocation call(method);
    call.object = script.GetInstance();
    call.objectInstanceIDContextForException = script.GetInstanceID();
    call.logException = true;
    // On refusal the method is not invoked; the error is logged against the script, and
    // FireAnimationEvent goes on to the next component.
    if (!AddEventArgument(call, e, record))
    {
        const EngineString message =
            FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or "
                         "1 parameters and "
                         "the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                         GetScriptingMethodName(method), script.GetScriptClassName().c_str());
        LogMessage(message.c_str(), 0, "", __LINE__, kError, script.GetInstanceID());
        return;
    }
    // The former value is put back rather than false, so an event fired from inside another
    // event's method leaves the outer call's ban in place.
    const bool wasForbidden = IsDestroyImmediateForbidden();
    SetDestroyImmediateForbidden(true);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    SetDestroyImmediateForbidden(wasForbidden);
    // After an exception the result is not used, so no coroutine is started.
    if (!exception)
        script.StartCoroutineIfEnumerator(method, result);
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    GameObject& gameObject = component.GetGameObject();
    if (!gameObject.IsActive())
        return false;
    // A called method may add components: the count is read again each time round.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& candidate = gameObject.GetComponentAtIndex(i);
        if (!candidate.IsDerivedFrom(ClassID(MonoBehaviour)))
            continue;
        auto& script = static_cast<MonoBehaviour&>(candidate);
        // A script without a managed instance has nothing to call the method on.
        if (!script.GetInstance())
            continue;
        ScriptingMethodPtr method = script.FindMethod(event.functionName.c_str());
        // Scripts that lack the method are passed over silently, and the loop does not stop at the
        // first match: each script that has it is called.
        if (!method)
            continue;
        event.stateSender = state;
        event.stateInfoSender = stateInfo;
        event.clipInfoSender = clipInfo;
        CallEventMethod(script, method, event);
        // The sender pointers belong to the caller and the event outlives this call, so they must
        // not stay in it.
        event.stateSender = nullptr;
        event.stateInfoSender = nullptr;
        event.clipInfoSender = nullptr;
    }
    // True says that the object was active, even when no script had the method.
    return true;
}
