#pragma once
// Finding managed classes and methods by name once the script assemblies are loaded, the
// callbacks through which modules do their lookups at that point, and the core-library
// classes the bridge keeps.
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

/// The images of the loaded script assemblies in assembly-list order (the engine API
/// assembly first); null entries stand for assemblies that failed to open.
void SetScriptingAssemblyImages(const std::vector<ScriptingImagePtr>& images);
const std::vector<ScriptingImagePtr>& GetScriptingAssemblyImages();

/// The core library first, then the assembly list; the assembly name only goes into messages.
ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* namespaceName,
                                     const char* className);
/// Logs "Unable to find type [%s]%s.%s" when there is none.
ScriptingClassPtr RequireScriptingClass(const char* assemblyName, const char* namespaceName,
                                        const char* className);
/// Any parameter count, base classes included.
ScriptingMethodPtr FindScriptingMethod(const char* assemblyName, const char* namespaceName,
                                       const char* className, const char* methodName);
/// Logs "Unable to find method %s in [%s]%s.%s" when there is none.
ScriptingMethodPtr RequireScriptingMethod(const char* assemblyName, const char* namespaceName,
                                          const char* className, const char* methodName);
ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* methodName,
                                                uint32_t flags);
/// Each level on its own, stopping before stopClass (after the root when it is null).
ScriptingMethodPtr FindScriptingMethodBelowClass(const char* methodName, ScriptingClassPtr klass,
                                                 ScriptingClassPtr stopClass);
/// Climbs past open generic definitions, not past stopClass.
ScriptingClassPtr SkipGenericDefinitionClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

typedef void (*ScriptingClassCallback)();
/// A full list refuses the entry with the callback list's own message.
void RegisterScriptingClassCallbacks(ScriptingClassCallback afterLoad, ScriptingClassCallback beforeUnload);

struct CoreScriptingClasses
{
    ScriptingImagePtr engineImage = nullptr;
    ScriptingClassPtr enumClass = nullptr;
    ScriptingClassPtr iEnumerator = nullptr;
    ScriptingClassPtr systemObject = nullptr;
    ScriptingClassPtr intPtr = nullptr;
    ScriptingClassPtr uInt16 = nullptr;
    ScriptingClassPtr uInt32 = nullptr;
    ScriptingClassPtr int16 = nullptr;
    ScriptingClassPtr int64 = nullptr;
    ScriptingClassPtr boolean = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    ScriptingClassPtr hashtable = nullptr;
    ScriptingClassPtr arrayList = nullptr;
    ScriptingClassPtr dateTime = nullptr;
    ScriptingClassPtr iDictionary = nullptr;
    ScriptingClassPtr iList = nullptr;
    ScriptingClassPtr byteClass = nullptr;
    ScriptingClassPtr charClass = nullptr;
    ScriptingClassPtr int32 = nullptr;
    ScriptingClassPtr string = nullptr;
    ScriptingClassPtr floatSingle = nullptr;
    ScriptingClassPtr floatSingleArray = nullptr;
    ScriptingClassPtr floatDouble = nullptr;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorCurrent;
    ScriptingMethodPtr iDisposableDispose;
};

/// Runs the after-load callbacks, then fills the record; every miss logs and stays null.
void LoadCoreScriptingClasses(CoreScriptingClasses& record);
