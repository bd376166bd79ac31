// Start-up and shut-down, the configuration calls, domains, assemblies and images.
#include <cstring>
#include <memory>

#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// Keeps the runtime's process-wide state and answers queries about it: the configuration, the one
// root domain and the registered assemblies with their images. It all sits in one RuntimeState,
// reached through State(). quarn_init makes it ready and registers the core library on the first
// run only; quarn_shutdown ends the run but leaves the assembly list, so a later quarn_init goes
// on with it. The assembly list and the class lookups in an image are read here under
// RegistryMutex, while the configuration calls take no lock.
struct RuntimeState
{
    std::string configDir;
    std::string dataDir;
    std::vector<std::string> commandLine;
    int unhandledExceptionPolicy = 0;
    bool initialized = false;
    // Stays true through a shutdown, so the core library is registered once per process.
    bool corlibRegistered = false;
    QuarnDomain rootDomain;
    // Held by pointer so that growing the vector never moves an assembly: callers keep raw
    // pointers to it and to the image inside it.
    std::vector<std::unique_ptr<QuarnAssembly>> assemblies;
    QuarnAssembly* corlib = nullptr;
};

RuntimeState& State()
{
    static RuntimeState* state = new RuntimeState(); // lives for the process
    return *state;
}

std::string StripDll(const char* name)
{
    std::string s = name ? name : "";
    // The size must exceed 4, so a bare ".dll" stays as it is. The match is case-sensitive:
    // "Game.dll" becomes "Game", "Game.DLL" does not.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s;
}
} // namespace

namespace quarn
{
Mutex& RegistryMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}

std::vector<QuarnClass*>& AllClasses()
{
    static std::vector<QuarnClass*>* classes = new std::vector<QuarnClass*>();
    return *classes;
}

QuarnClass* NewClass(QuarnImage* image, const char* namespaceName, const char* name)
{
    QuarnClass* klass = new QuarnClass();
    klass->name = name ? name : "";
    klass->namespaceName = namespaceName ? namespaceName : "";
    klass->image = image;
    // The names and image are set before the class enters the shared list. The image's own tables
    // are not touched here, so lookups through the image do not find the class yet.
    AutoLock lock(RegistryMutex());
    AllClasses().push_back(klass);
    return klass;
}
std::vector<QuarnImage*> AllImages()
{
    std::vector<QuarnImage*> images;
    AutoLock lock(RegistryMutex());
    for (auto& a : State().assemblies)
        images.push_back(&a->image);
    return images;
}
} // namespace quarn

void quarn_set_unhandled_exception_policy(int policy) { State().unhandledExceptionPolicy = policy; }

void quarn_set_command_line(int argc, const char* const* argv)
{
    State().commandLine.clear();
    // A null argv leaves the list empty; a null entry becomes an empty string, which keeps later
    // arguments at their positions.
    for (int i = 0; i < argc && argv; ++i)
        State().commandLine.push_back(argv[i] ? argv[i] : "");
}

void quarn_set_config_dir(const char* dir) { State().configDir = dir ? dir : ""; }
void quarn_set_data_dir(const char* dir) { State().dataDir = dir ? dir : ""; }
// The pointer leads into the stored string, so the next quarn_set_config_dir may invalidate it.
const char* quarn_get_config_dir() { return State().configDir.c_str(); }
const char* quarn_get_data_dir() { return State().dataDir.c_str(); }

QuarnDomain* quarn_init(const char* rootDomainName)
{
    RuntimeState& s = State();
    if (s.initialized)
        return &s.rootDomain;
    quarn::InitHeap();
    s.rootDomain.name = rootDomainName ? rootDomainName : "";
    if (!s.corlibRegistered)
    {
        s.corlibRegistered = true;
        // Stored before RegisterCorlib runs, so quarn_corlib_image already answers during it.
        s.corlib = quarn_register_assembly("mscorlib.dll");
        quarn::RegisterCorlib();
    }
    s.initialized = true;
    quarn::AttachMainThread();
    return &s.rootDomain;
}

void quarn_shutdown()
{
    RuntimeState& s = State();
    if (!s.initialized)
        return;
    quarn::StopWorkerPool();
    quarn::DetachAllOnShutdown();
    quarn::UnloadMetadata();
    // Cleared last, so quarn_domain_current still answers during the three steps above.
    s.initialized = false;
}

bool quarn_is_initialized() { return State().initialized; }

QuarnDomain* quarn_domain_current() { return State().initialized ? &State().rootDomain : nullptr; }
const char* quarn_domain_name(QuarnDomain* domain) { return domain ? domain->name.c_str() : nullptr; }

QuarnAssembly* quarn_register_assembly(const char* fileName)
{
    const std::string name = StripDll(fileName);
    // Held from the search to the insertion, so two threads registering one name get the same
    // assembly.
    AutoLock lock(quarn::RegistryMutex());
    for (auto& a : State().assemblies)
        if (a->name == name)
            return a.get();
    auto assembly = std::make_unique<QuarnAssembly>();
    assembly->name = name;
    assembly->image.name = name + ".dll";
    assembly->image.assembly = assembly.get();
    State().assemblies.push_back(std::move(assembly));
    return State().assemblies.back().get();
}

QuarnAssembly* quarn_domain_open_assembly(QuarnDomain* domain, const char* name)
{
    if (!domain || !name || !*name)
        return nullptr;
    const std::string wanted = StripDll(name);
    if (!quarn::MetadataAllowsAssembly(wanted))
        return nullptr;
    AutoLock lock(quarn::RegistryMutex());
    for (auto& a : State().assemblies)
        if (a->name == wanted)
            return a.get();
    return nullptr;
}

QuarnImage* quarn_assembly_image(QuarnAssembly* assembly) { return assembly ? &assembly->image : nullptr; }
const char* quarn_image_name(QuarnImage* image) { return image ? image->name.c_str() : nullptr; }
QuarnAssembly* quarn_image_assembly(QuarnImage* image) { return image ? image->assembly : nullptr; }
QuarnImage* quarn_corlib_image() { return State().corlib ? &State().corlib->image : nullptr; }

int32_t quarn_image_class_count(QuarnImage* image)
{
    if (!image)
        return 0;
    AutoLock lock(quarn::RegistryMutex());
    return static_cast<int32_t>(image->classList.size());
}

QuarnClass* quarn_image_class(QuarnImage* image, int32_t index)
{
    if (!image || index < 0)
        return nullptr;
    AutoLock lock(quarn::RegistryMutex());
    return static_cast<size_t>(index) < image->classList.size() ? image->classList[static_cast<size_t>(index)] : nullptr;
}

QuarnClass* quarn_class_from_name(QuarnImage* image, const char* namespaceName, const char* name)
{
    if (!image || !name)
        return nullptr;
    std::string key = namespaceName ? namespaceName : "";
    // The zero byte parts namespace and name, so "A" with "BC" and "AB" with "C" give different
    // keys. Keys in image->classes must be built the same way.
    key.push_back('\0');
    key += name;
    AutoLock lock(quarn::RegistryMutex());
    auto it = image->classes.find(key);
    return it == image->classes.end() ? nullptr : it->second;
}

void quarn_memory_barrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }
