#pragma once
// Shared state of the runtime's translation units; not for use outside Platform/Quarn.
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Threads/Mutex.h"

struct QuarnImage
{
    std::string name; ///< "mscorlib.dll"
    QuarnAssembly* assembly = nullptr;
    std::unordered_map<std::string, QuarnClass*> classes; ///< key: namespace '\0' name
    std::vector<QuarnClass*> classList;
};

struct QuarnAssembly
{
    std::string name; ///< without ".dll"
    QuarnImage image;
};

struct QuarnDomain
{
    std::string name;
};

namespace quarn
{
/// Guards the class registry, class set-up and array class creation.
Mutex& RegistryMutex();
/// Every class ever created (declared, array and inflated), for the static-field walk.
std::vector<QuarnClass*>& AllClasses();
void RegisterCorlib();
/// A core exception class with the two message constructors of System.Exception.
QuarnClass* DeclareException(QuarnImage* image, const char* ns, const char* name, QuarnClass* parent);
/// Parts of the core library registered after its base classes.
void RegisterReflectionClasses();
void RegisterLibraryClasses();
void RegisterAsyncCallClasses();
void RegisterAppDomainClasses();
void RegisterIOClasses();
void RegisterBinaryFormatterClasses();
void DeclareHashtable(QuarnImage* image);
/// Object.Equals as the collections use it: strings and boxed values by value, other
/// objects through their class's Equals override (identity without one).
bool ObjectEquals(QuarnObject* a, QuarnObject* b);
/// Zeroed values standing for null arguments of value types; stable addresses.
using ArgumentStorage = std::deque<std::string>;
/// Call words for quarn_invoke from an object[] of boxed values and references (null: none):
/// raises the parameter-count, argument and not-supported (by-reference) exceptions.
std::vector<void*> ArgumentWords(const QuarnTypeRef* params, size_t paramCount, QuarnArray* args,
                                 ArgumentStorage& storage);
/// Stops the asynchronous-call workers (shut-down); they start again on demand.
void StopWorkerPool();
/// Every declared assembly's image, in declaration order (the core library first).
std::vector<QuarnImage*> AllImages();
/// While metadata is loaded only the assemblies it names open; without it every declared one does.
bool MetadataAllowsAssembly(const std::string& nameWithoutDll);
/// Drops the loaded metadata on shut-down.
void UnloadMetadata();
/// Prepares a class once: parent first, reference map, vtable, static data.
void SetupClass(QuarnClass* klass);
inline void EnsureSetup(QuarnClass* klass)
{
    if (!klass->setupDone.load(std::memory_order_acquire))
        SetupClass(klass);
}
QuarnClass* NewClass(QuarnImage* image, const char* namespaceName, const char* name);
void InitHeap();

// Per-thread cache of small pointer-free objects (QuarnHeap.cpp says how the collector
// keeps seeing them).
constexpr size_t kPointerFreeGranuleBytes = 16;
constexpr uint32_t kCachedGranules = 16;
constexpr uint32_t kObjectsPerClass = 128;
struct PointerFreeCache
{
    uint32_t count[kCachedGranules + 1];
    void* objects[kCachedGranules + 1][kObjectsPerClass];
};
inline thread_local PointerFreeCache* t_PointerFreeCache = nullptr;
/// Granules the collector gives a request of size bytes: one byte more, for pointers just
/// past its end (the collector's own rounding with interior pointers on).
inline size_t PointerFreeGranules(size_t size) { return (size + kPointerFreeGranuleBytes) / kPointerFreeGranuleBytes; }
inline void* PopPointerFree(PointerFreeCache& c, size_t granules)
{
    void*& slot = c.objects[granules][--c.count[granules]];
    void* p = slot;
    slot = nullptr;
    return p;
}
/// Refills the class and takes one; logs and gives null when the heap is out of memory.
__attribute__((noinline)) void* AllocatePointerFreeSlow(size_t size);
/// Pointer-free memory with undefined contents, from the thread's cache when it can.
inline void* AllocatePointerFree(size_t size)
{
    const size_t granules = PointerFreeGranules(size);
    PointerFreeCache* c = t_PointerFreeCache;
    if (__builtin_expect(c && granules <= kCachedGranules && c->count[granules], 1))
        return PopPointerFree(*c, granules);
    return AllocatePointerFreeSlow(size);
}
/// Queues obj's finaliser for when the collector finds it unreachable; it runs at the next drain.
void RegisterFinalizer(QuarnObject* obj);
void AttachMainThread();
void DetachAllOnShutdown();
/// Text of one frame's method: "Namespace.Class:Method (ParamTypes)".
std::string FormatMethod(const QuarnMethod* method);
std::string TypeName(const QuarnType* type);
std::string ClassFullName(QuarnClass* klass);
/// Raises the exception of the core class with the message (message may be null).
[[noreturn]] void RaiseCorlib(QuarnClass* klass, const char* message);
} // namespace quarn
