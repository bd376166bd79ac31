/*
 * Bridges managed calls to native bundle loading. The request calls look up the load operation
 * behind a managed async operation, then read its result or change its compatibility switch. The
 * bundle calls resolve the managed wrapper to its AssetBundle, convert the name and the type, and
 * wrap what the lookup finds. No state is kept between calls.
 */
#include "Runtime/Resources/AssetBundles/AssetBundleBindings.h"

#include <vector>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Resources/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Resources/AsyncOperationBindings.h"

namespace
{
// A request holds its operation's address, never resolved as an engine object.
AssetBundleLoadFromAsyncOperation* OperationOf(OrvexEngine::AsyncOperation* self)
{
    // The cast gives null for a request without an operation and for an operation of another kind,
    // so callers must test it.
    return dynamic_cast<AssetBundleLoadFromAsyncOperation*>(GetNativeAsyncOperation(self));
}
} // namespace

ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(OrvexEngine::AsyncOperation* self)
{
    AssetBundleLoadFromAsyncOperation* operation = OperationOf(self);
    if (!operation)
        return nullptr;
    return GetOrCreateScriptingWrapper(PPtr<AssetBundle>::FromInstanceID(operation->GetResultBundleID()));
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(OrvexEngine::AsyncOperation* self)
{
    // Integration reads the switch twice, for the type hashes and for the bundle's compatibility
    // number, so clearing it later has no effect.
    if (AssetBundleLoadFromAsyncOperation* operation = OperationOf(self))
        operation->SetCheckCompatibility(false);
}

ScriptingObjectPtr AssetBundle_CUSTOM_LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringArg name,
                                                         ScriptingObjectPtr type)
{
    AssetBundle* bundle = ResolveScriptingWrapper<AssetBundle>(self);
    return GetOrCreateScriptingWrapper(
        bundle->LoadAsset(name.ToUTF8().c_str(), GetScriptingClassFromSystemType(type)));
}

ScriptingArrayPtr AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self,
                                                                     ScriptingStringArg name,
                                                                     ScriptingObjectPtr type)
{
    AssetBundle* bundle = ResolveScriptingWrapper<AssetBundle>(self);
    std::vector<Object*> found;
    bundle->LoadAssetWithSubAssets(name.ToUTF8().c_str(), GetScriptingClassFromSystemType(type), found);
    // The element class is the Object base whatever type was requested. The lookup is complete by
    // now, so the length is final.
    ScriptingArrayPtr array = NewScriptingArray(ScriptingClassForClassID(ClassID(Object)),
                                                int32_t(sizeof(void*)), int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayElement(array, int32_t(i), GetOrCreateScriptingWrapper(found[i]));
    return array;
}
