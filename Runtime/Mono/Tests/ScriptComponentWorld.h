#pragma once
// The object model a scene of script components needs, brought up on a fresh registry:
// GameObject, Transform, MonoBehaviour (with its message handler) and the delayed-call
// manager, the behaviour managers and the wrapper hooks. Header-only, so that tests of
// several areas and the benchmarks share it.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"
#include "Runtime/Objects/Transform.h"

/// Registers extraClasses (may be null) with the others; returns the delayed-call manager.
inline Object* StartScriptComponentClasses(void (*extraClasses)() = nullptr)
{
    CleanupObjectStatics();
    InitializeObjectStatics();
    RegisterClass_GameObject();
    RegisterClass_Transform();
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    if (extraClasses)
        extraClasses();
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    InitializeClass_MonoBehaviour();
    GetMessageHandler().ResolveCallbacks();
    InitializeClass_GameObject();
    InitializeClass_Behaviour();
    InstallScriptingObjectHooks();
    Object* delayedCalls = Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, delayedCalls);
    return delayedCalls;
}

inline void StopScriptComponentClasses(Object* delayedCalls)
{
    if (delayedCalls)
        DeleteObject(delayedCalls);
    SetMonoBehaviourModuleHooks(nullptr);
    SetObjectScriptingHooks(nullptr);
    CleanupClass_Behaviour();
    CleanupClass_MonoBehaviour();
    CleanupClass_GameObject();
    CleanupObjectStatics();
    InitializeObjectStatics();
}

/// A MonoBehaviour bound to the class, added to the GameObject and awoken as a new one.
inline MonoBehaviour& AddScriptComponent(GameObject& gameObject, ScriptingClassPtr klass, bool enabled = true)
{
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentWithoutAwake(behaviour);
    behaviour->SetScriptingClass(klass);
    if (!enabled)
        behaviour->SetEnabled(false);
    behaviour->AwakeAfterLoad(gameObject.IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    gameObject.UpdateMessageMask();
    return *behaviour;
}
