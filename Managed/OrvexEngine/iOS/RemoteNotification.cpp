/*
 * Connects the managed notification class to the engine's native calls. One macro table pairs an
 * accessor name with a managed signature and a function type, and the small wrappers below go
 * through those accessors with the object they are given. The getters cache nothing, so each read
 * goes to the engine again. Finalize leads to Destroy for the native release, and
 * DeclareRemoteNotification registers the wrappers as the class's methods.
 */
#include "Managed/OrvexEngine/iOS/RemoteNotification.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::iOS
{
namespace
{
// slot, name, signature
#define ORVEX_REMOTE_NOTIFICATION_INTERNAL_CALLS(X)                                                          \
    X(DestroyCall, "OrvexEngine.iOS.RemoteNotification::Destroy()", void (*)(RemoteNotification*))          \
    X(GetAlertBody, "OrvexEngine.iOS.RemoteNotification::get_alertBody()",                                  \
      QuarnString* (*)(RemoteNotification*))                                                                 \
    X(GetHasAction, "OrvexEngine.iOS.RemoteNotification::get_hasAction()", bool (*)(RemoteNotification*))   \
    X(GetBadgeNumber, "OrvexEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber()",               \
      int32_t (*)(RemoteNotification*))                                                                      \
    X(GetSoundName, "OrvexEngine.iOS.RemoteNotification::get_soundName()",                                  \
      QuarnString* (*)(RemoteNotification*))                                                                 \
    X(GetUserInfo, "OrvexEngine.iOS.RemoteNotification::get_userInfo()", QuarnObject* (*)(RemoteNotification*))

// Each row becomes an accessor that returns a function pointer, hence the double call below:
// DestroyCall() gives the pointer and (self) runs it. The signature string names no return type,
// so the row's third column must agree with the engine's function.
ORVEX_REMOTE_NOTIFICATION_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(RemoteNotification*) {}
void Destroy(RemoteNotification* self) { DestroyCall()(self); }
void Finalize(RemoteNotification* self)
{
    // Destroy is passed, not called, which leaves its timing within finalisation to the helper.
    FinalizeAfterRelease(self, &Destroy);
}
QuarnString* get_alertBody(RemoteNotification* self) { return GetAlertBody()(self); }
bool get_hasAction(RemoteNotification* self) { return GetHasAction()(self); }
int32_t get_applicationIconBadgeNumber(RemoteNotification* self) { return GetBadgeNumber()(self); }
QuarnString* get_soundName(RemoteNotification* self) { return GetSoundName()(self); }
QuarnObject* get_userInfo(RemoteNotification* self) { return GetUserInfo()(self); }
} // namespace

void DeclareRemoteNotification(QuarnImage* image)
{
    // Finalize is registered as a virtual so that it can override the base object's. The private
    // constructor has an empty body, so it leaves notificationWrapper as it finds it.
    QuarnDeclareClass<RemoteNotification>(image, "OrvexEngine.iOS", "RemoteNotification")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("notificationWrapper", &RemoteNotification::notificationWrapper, kQuarnFieldPrivate)
        .Method(".ctor", &Construct, kQuarnMethodPrivate)
        .Method("Destroy", &Destroy, kQuarnMethodPrivate)
        .Virtual("Finalize", &Finalize, kQuarnMethodPrivate)
        .Method("get_alertBody", &get_alertBody)
        .Method("get_hasAction", &get_hasAction)
        .Method("get_applicationIconBadgeNumber", &get_applicationIconBadgeNumber)
        .Method("get_soundName", &get_soundName)
        .Method("get_userInfo", &get_userInfo);
}
} // namespace OrvexEngine::iOS
