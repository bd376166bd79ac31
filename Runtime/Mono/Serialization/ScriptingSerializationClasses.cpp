/*
 * Builds the table of managed classes and methods and republishes it when it goes stale.
 * GetScriptingSerializationClasses compares the table's stored image list with the current one and
 * builds under the mutex when they differ. Reloading and setting the GUI style support also build
 * under that mutex. Finished tables are published through an atomic pointer, so the usual lookup
 * takes no lock here.
 */
#include "Runtime/Mono/Serialization/ScriptingSerializationClasses.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
const char* const kEngineAssembly = "OrvexEngine.dll";
const char* const kEngineNamespace = "OrvexEngine";

std::mutex g_ClassesMutex;
ScriptingGUIStyleSupport g_GUIStyleSupport;

ScriptingClassPtr Engine(const char* name)
{
    return FindScriptingClass(kEngineAssembly, kEngineNamespace, name);
}

struct BuiltTable
{
    ScriptingSerializationClasses classes;
    std::vector<ScriptingImagePtr> images; ///< the assembly list it was built from
};
std::atomic<BuiltTable*> g_Table{nullptr};

BuiltTable* Build()
{
    // A replaced table stays alive: compiled lists may still be read on another thread.
    auto* table = new BuiltTable;
    // The list is taken before the lookups: if an assembly loads in between, the stored list is
    // already out of date and the next Get builds again.
    table->images = GetScriptingAssemblyImages();
    LoadScriptingSerializationClasses(table->classes);
    return table;
}
} // namespace

void LoadScriptingSerializationClasses(ScriptingSerializationClasses& c)
{
    c.vector2 = Engine("Vector2");
    c.vector3 = Engine("Vector3");
    c.vector4 = Engine("Vector4");
    c.rect = Engine("Rect");
    c.quaternion = Engine("Quaternion");
    c.matrix4x4 = Engine("Matrix4x4");
    c.bounds = Engine("Bounds");
    c.color = Engine("Color");
    c.color32 = Engine("Color32");
    c.layerMask = Engine("LayerMask");
    c.animationCurve = Engine("AnimationCurve");
    c.gradient = Engine("Gradient");
    c.rectOffset = Engine("RectOffset");
    const ScriptingGUIStyleSupport& gui = GetScriptingGUIStyleSupport();
    // Without a way to write styles the class is not a kind of its own.
    c.guiStyle = gui.styleClass && gui.writeStyle ? gui.styleClass() : nullptr;
    c.engineObject = Engine("Object");
    c.monoBehaviour = Engine("MonoBehaviour");
    c.scriptableObject = Engine("ScriptableObject");
    c.serializeField = Engine("SerializeField");
    c.serializePrivateVariables = Engine("SerializePrivateVariables");
    c.multicastDelegate = FindScriptingClass("mscorlib.dll", "System", "MulticastDelegate");
    c.serializationCallbackReceiver = Engine("ISerializationCallbackReceiver");
    // Cleared first, so that filling a table again without the interface leaves no old methods
    // behind.
    c.onBeforeSerialize = ScriptingMethodPtr();
    c.onAfterDeserialize = ScriptingMethodPtr();
    if (c.serializationCallbackReceiver)
    {
        c.onBeforeSerialize =
            FindScriptingMethodByName(c.serializationCallbackReceiver, "OnBeforeSerialize", 0);
        c.onAfterDeserialize =
            FindScriptingMethodByName(c.serializationCallbackReceiver, "OnAfterDeserialize", 0);
    }
}

void ReloadScriptingSerializationClasses()
{
    std::lock_guard<std::mutex> lock(g_ClassesMutex);
    g_Table.store(Build(), std::memory_order_release);
}

const ScriptingSerializationClasses& GetScriptingSerializationClasses()
{
    // Built again when the script assemblies change, so a table made before they load
    // never outlives the load.
    BuiltTable* table = g_Table.load(std::memory_order_acquire);
    // The lists are compared element by element, so a change in order also causes a rebuild.
    if (table && table->images == GetScriptingAssemblyImages())
        return table->classes;
    std::lock_guard<std::mutex> lock(g_ClassesMutex);
    // Checked again under the lock, as another thread may have built the table while this one
    // waited. A relaxed load is enough because each store happens with the mutex held.
    table = g_Table.load(std::memory_order_relaxed);
    if (!table || table->images != GetScriptingAssemblyImages())
    {
        table = Build();
        g_Table.store(table, std::memory_order_release);
    }
    return table->classes;
}

void SetScriptingGUIStyleSupport(const ScriptingGUIStyleSupport& support)
{
    std::lock_guard<std::mutex> lock(g_ClassesMutex);
    g_GUIStyleSupport = support;
    // The image list does not change here, so Get would go on returning a table with the old
    // guiStyle entry. With no table yet, the first Get picks up the new support by itself.
    if (g_Table.load(std::memory_order_relaxed))
        g_Table.store(Build(), std::memory_order_release);
}

const ScriptingGUIStyleSupport& GetScriptingGUIStyleSupport()
{
    // No lock is taken, because Build gets here with g_ClassesMutex already held and a std::mutex
    // must not be locked twice by one thread.
    return g_GUIStyleSupport;
}
