#pragma once
// The script world the UI toolkit's benchmarks run on: the runtime with the engine API and
// toolkit assemblies, the object model with the MonoManager's class lookup, and the canvas
// classes over a device that draws nothing.
#include <vector>

#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

/// The runtime with the two assemblies; with a file name also the benchmark's own assembly,
/// whose image is returned for its classes (null without one).
inline QuarnImage* StartUIBenchRuntime(const char* ownAssembly = nullptr)
{
    RunInternalCallRegistrationList();
    quarn_init("Quarn Root Domain");
    RegisterOrvexEngineUIAssembly();
    return ownAssembly ? quarn_assembly_image(quarn_register_assembly(ownAssembly)) : nullptr;
}

/// After the benchmark's classes are declared: the script images (its own, ownImage, when
/// not null), the object model with registerClasses' native classes, and the class lookup.
inline void StartUIBenchScripting(QuarnImage* ownImage, void (*registerClasses)())
{
    std::vector<ScriptingImagePtr> images{GetOrvexEngineImage(), GetOrvexEngineUIImage()};
    if (ownImage)
        images.push_back(ownImage);
    SetScriptingAssemblyImages(images);
    StartScriptComponentClasses(registerClasses);
    auto* mono =
        static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
    mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
}

/// The native classes of the canvas benchmarks, for StartUIBenchScripting.
inline void RegisterUIBenchCanvasClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_Mesh();
    RegisterClass_RectTransform();
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Canvas();
    RegisterClass_Material();
}

/// Rect transforms, canvases and canvas renderers over device, their message handlers resolved.
inline void StartUIBenchCanvases(GfxDeviceNull& device)
{
    SetGfxDevice(&device);
    InitializeFastPropertyNames();
    InitializeClass_RectTransform();
    InitializeClass_Canvas();
    InitializeClass_CanvasRenderer();
    GetMessageHandler().ResolveCallbacks();
}
