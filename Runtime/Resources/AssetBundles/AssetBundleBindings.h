#pragma once
// The internal calls of OrvexEngine.AssetBundleCreateRequest (the load's result and its
// compatibility switch) and OrvexEngine.AssetBundle (loads of assets by name and type).
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace OrvexEngine
{
struct AsyncOperation;
}

/// Null without an operation or until the operation has loaded its bundle.
ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(OrvexEngine::AsyncOperation* self);
/// Before integration only; nothing without an operation.
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(OrvexEngine::AsyncOperation* self);

ScriptingObjectPtr AssetBundle_CUSTOM_LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringArg name,
                                                         ScriptingObjectPtr type);
/// A new OrvexEngine.Object array, empty when nothing matches.
ScriptingArrayPtr AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self,
                                                                     ScriptingStringArg name,
                                                                     ScriptingObjectPtr type);
