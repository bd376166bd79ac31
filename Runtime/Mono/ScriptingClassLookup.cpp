/*
 * Finds managed classes and methods by name and fills the table of core classes the engine relies
 * on. Lookups try the core library first and then the images given to SetScriptingAssemblyImages,
 * so that list has to be set before classes outside the core library can be found. The Find
 * functions return null quietly, while the Require functions call them and also log an error.
 * LoadCoreScriptingClasses runs the registered after-load callbacks and then resolves its own
 * table through the same lookups.
 */
#include "Runtime/Mono/ScriptingClassLookup.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/CallbackArray.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

namespace
{
std::vector<ScriptingImagePtr>& AssemblyImages()
{
    // Built on first use, so the list exists even for a caller that runs during static
    // construction.
    static std::vector<ScriptingImagePtr> s_Images;
    return s_Images;
}

// Constant-initialised: modules register from their static constructors.
CallbackArray<void()> g_AfterLoadCallbacks;
CallbackArray<void()> g_BeforeUnloadCallbacks;

// Stands in for a null string in the messages below, since passing null for %s is undefined in
// printf-style formatting.
const char* Text(const char* s)
{
    return s ? s : "";
}
} // namespace

void SetScriptingAssemblyImages(const std::vector<ScriptingImagePtr>& images)
{
    // Replaces the whole list with a copy. A reference obtained from GetScriptingAssemblyImages
    // shows the new contents, but iterators into the old ones may no longer be used.
    AssemblyImages() = images;
}
const std::vector<ScriptingImagePtr>& GetScriptingAssemblyImages()
{
    return AssemblyImages();
}

// The assembly name plays no part in the search: the first image that has the namespace and class
// wins. If two listed images define the same full name, the earlier one is returned, and the core
// library comes before both.
ScriptingClassPtr FindScriptingClass(const char*, const char* namespaceName, const char* className)
{
    if (ScriptingImagePtr core = GetScriptingCoreLibraryImage())
    {
        if (ScriptingClassPtr klass = GetScriptingClassFromImage(core, namespaceName, className))
            return klass;
    }
    for (ScriptingImagePtr image : AssemblyImages())
    {
        // The list may contain null entries; they are passed over, so the search still reaches the
        // images behind them.
        if (!image)
            continue;
        if (ScriptingClassPtr klass = GetScriptingClassFromImage(image, namespaceName, className))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr RequireScriptingClass(const char* assemblyName, const char* namespaceName,
                                        const char* className)
{
    ScriptingClassPtr klass = FindScriptingClass(assemblyName, namespaceName, className);
    if (!klass)
    {
        // The assembly name appears only in this text. Logging does not stop the caller, who still
        // receives null and has to test for it.
        const EngineString text = FormatString("Unable to find type [%s]%s.%s", Text(assemblyName),
                                               Text(namespaceName), Text(className));
        ErrorString(text.c_str());
    }
    return klass;
}

ScriptingMethodPtr FindScriptingMethod(const char* assemblyName, const char* namespaceName,
                                       const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClass(assemblyName, namespaceName, className);
    if (!klass)
        return ScriptingMethodPtr();
    // A count of -1 accepts any overload, and base classes are searched too, so the method found
    // may be declared above the named class.
    return FindScriptingMethodByName(klass, methodName, -1);
}

ScriptingMethodPtr RequireScriptingMethod(const char* assemblyName, const char* namespaceName,
                                          const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod(assemblyName, namespaceName, className, methodName);
    // A missing class and a missing method both arrive here as an empty method and produce the
    // same message.
    if (!method)
    {
        const EngineString text = FormatString("Unable to find method %s in [%s]%s.%s", Text(methodName),
                                               Text(assemblyName), Text(namespaceName), Text(className));
        ErrorString(text.c_str());
    }
    return method;
}

ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* methodName,
                                                uint32_t flags)
{
    if (!klass)
        return ScriptingMethodPtr();
    return FindScriptingMethodInHierarchy(klass, methodName, -1, flags);
}

ScriptingMethodPtr FindScriptingMethodBelowClass(const char* methodName, ScriptingClassPtr klass,
                                                 ScriptingClassPtr stopClass)
{
    // The stop class itself is not searched: for C deriving from B deriving from A, with A as the
    // stop, only C and B are tried. If the stop class is not among the bases, or is null, the
    // climb runs to the root.
    for (ScriptingClassPtr c = klass; c && c != stopClass; c = GetScriptingClassParent(c))
    {
        // The climb happens in the outer loop, so each search is held to one class; without the
        // flag it would run on past the stop class.
        if (ScriptingMethodPtr method =
                FindScriptingMethodInHierarchy(c, methodName, -1, kScriptingMethodThisClassOnly))
            return method;
    }
    return ScriptingMethodPtr();
}

ScriptingClassPtr SkipGenericDefinitionClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // Climbs over open generic classes and returns the first other class. The result can also be
    // the stop class, even if that is generic, or null when the bases run out.
    while (klass && klass != stopClass && IsScriptingClassGenericDefinition(klass))
        klass = GetScriptingClassParent(klass);
    return klass;
}

void RegisterScriptingClassCallbacks(ScriptingClassCallback afterLoad, ScriptingClassCallback beforeUnload)
{
    g_AfterLoadCallbacks.Register(afterLoad);
    g_BeforeUnloadCallbacks.Register(beforeUnload);
}

void LoadCoreScriptingClasses(CoreScriptingClasses& r)
{
    // The callbacks run before this function assigns anything to r, so they cannot count on the
    // entries below and must look up what they need themselves.
    g_AfterLoadCallbacks.Invoke();

    const char* core = "mscorlib.dll";
    // The image that defines the engine's managed Object class.
    r.engineImage = GetScriptingClassImage(FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "Object"));
    // From here on a failed lookup logs its own error and leaves null in its entry, and loading
    // continues; one missing class does not prevent the rest from being resolved.
    r.iEnumerator = RequireScriptingClass(core, "System.Collections", "IEnumerator");
    r.systemObject = RequireScriptingClass(core, "System", "Object");
    r.string = RequireScriptingClass(core, "System", "String");
    r.int32 = RequireScriptingClass(core, "System", "Int32");
    r.floatSingle = RequireScriptingClass(core, "System", "Single");
    r.floatDouble = RequireScriptingClass(core, "System", "Double");
    r.byteClass = RequireScriptingClass(core, "System", "Byte");
    r.charClass = RequireScriptingClass(core, "System", "Char");
    r.intPtr = RequireScriptingClass(core, "System", "IntPtr");
    r.uInt16 = RequireScriptingClass(core, "System", "UInt16");
    r.uInt32 = RequireScriptingClass(core, "System", "UInt32");
    r.int16 = RequireScriptingClass(core, "System", "Int16");
    r.int64 = RequireScriptingClass(core, "System", "Int64");
    r.boolean = RequireScriptingClass(core, "System", "Boolean");
    r.multicastDelegate = RequireScriptingClass(core, "System", "MulticastDelegate");
    r.hashtable = RequireScriptingClass(core, "System.Collections", "Hashtable");
    r.arrayList = RequireScriptingClass(core, "System.Collections", "ArrayList");
    r.iList = RequireScriptingClass(core, "System.Collections", "IList");
    r.iDictionary = RequireScriptingClass(core, "System.Collections", "IDictionary");
    r.dateTime = RequireScriptingClass(core, "System", "DateTime");
    r.iEnumeratorMoveNext = RequireScriptingMethod(core, "System.Collections", "IEnumerator", "MoveNext");
    r.iEnumeratorCurrent = RequireScriptingMethod(core, "System.Collections", "IEnumerator", "get_Current");
    r.iDisposableDispose = RequireScriptingMethod(core, "System", "IDisposable", "Dispose");
    r.enumClass = RequireScriptingClass(core, "System", "Enum");
    // Derived from the entry filled above, so it must come after it. Rank 1 gives the
    // one-dimensional float array class, and a missing Single leaves this entry null too.
    r.floatSingleArray = r.floatSingle ? GetScriptingArrayClass(r.floatSingle, 1) : nullptr;
}
