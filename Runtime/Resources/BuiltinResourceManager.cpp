/*
 * Maps pairs of name and class to instance IDs in a sorted table, and loads the object behind an
 * ID on request. RegisterBuiltinResources builds the table from the fixed rows,
 * GetResourceInstanceID searches it, and GetResource loads the hit and checks its class. One
 * shared manager is made by the start-up function or by an earlier GetBuiltinResourceManager call.
 * Filling is a separate step: before it, GetResource turns away every name outside a short list.
 */
#include "Runtime/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// One fixed row. A name alone does not identify it: "Arial.ttf" is a Texture2D (10103), a Font
// (10102) and a Material (10100), so lookups need the class too.
struct BuiltinRow
{
    int64_t localID;
    const char* name;
    ClassIDType classID;
};

// In registration order: shaders, textures, fonts, materials, meshes, the GUI skin, scripts.
const BuiltinRow kBuiltinRows[] = {
    {17, "Internal-ErrorShader.shader", ClassID(Shader)},
    {62, "Camera-DepthNormalTexture.shader", ClassID(Shader)},
    {64, "Internal-PrePassCollectShadows.shader", ClassID(Shader)},
    {65, "Internal-CombineDepthNormals.shader", ClassID(Shader)},
    {66, "Internal-BlitCopy.shader", ClassID(Shader)},
    {68, "Internal-Clear.shader", ClassID(Shader)},
    {69, "Internal-Colored.shader", ClassID(Shader)},
    {70, "Internal-SplashShadowCaster.shader", ClassID(Shader)},
    {71, "Internal-SplashShadowBlur.shader", ClassID(Shader)},
    {72, "Internal-SplashShadowReceiver.shader", ClassID(Shader)},
    {73, "Internal-SplashShadowReceiverSimple.shader", ClassID(Shader)},
    {102, "Internal-Flare.shader", ClassID(Shader)},
    {105, "Internal-Halo.shader", ClassID(Shader)},
    {9000, "Internal-GUITextureClip.shader", ClassID(Shader)},
    {9001, "Internal-GUITextureClipText.shader", ClassID(Shader)},
    {9002, "Internal-GUITexture.shader", ClassID(Shader)},
    {9003, "Internal-GUITextureBlit.shader", ClassID(Shader)},
    {10101, "Font.shader", ClassID(Shader)},
    {10753, "Sprites-Default.shader", ClassID(Shader)},
    {10001, "Soft.psd", ClassID(Texture2D)},
    {10103, "Arial.ttf", ClassID(Texture2D)},
    {11001, "GameSkin/box.png", ClassID(Texture2D)},
    {11002, "GameSkin/button active.png", ClassID(Texture2D)},
    {11003, "GameSkin/button hover.png", ClassID(Texture2D)},
    {11004, "GameSkin/button on hover.png", ClassID(Texture2D)},
    {11005, "GameSkin/button on.png", ClassID(Texture2D)},
    {11006, "GameSkin/button.png", ClassID(Texture2D)},
    {11007, "GameSkin/horizontal scrollbar thumb.png", ClassID(Texture2D)},
    {11008, "GameSkin/horizontal scrollbar.png", ClassID(Texture2D)},
    {11009, "GameSkin/horizontalslider.png", ClassID(Texture2D)},
    {11010, "GameSkin/slider thumb active.png", ClassID(Texture2D)},
    {11011, "GameSkin/slider thumb.png", ClassID(Texture2D)},
    {11012, "GameSkin/slidert humb hover.png", ClassID(Texture2D)},
    {11013, "GameSkin/toggle active.png", ClassID(Texture2D)},
    {11014, "GameSkin/toggle hover.png", ClassID(Texture2D)},
    {11015, "GameSkin/toggle on hover.png", ClassID(Texture2D)},
    {11016, "GameSkin/toggle on.png", ClassID(Texture2D)},
    {11017, "GameSkin/toggle on active.png", ClassID(Texture2D)},
    {11018, "GameSkin/toggle.png", ClassID(Texture2D)},
    {11019, "GameSkin/vertical scrollbar thumb.png", ClassID(Texture2D)},
    {11020, "GameSkin/vertical scrollbar.png", ClassID(Texture2D)},
    {11021, "GameSkin/verticalslider.png", ClassID(Texture2D)},
    {11022, "GameSkin/window on.png", ClassID(Texture2D)},
    {11023, "GameSkin/window.png", ClassID(Texture2D)},
    {11024, "GameSkin/textfield.png", ClassID(Texture2D)},
    {11025, "GameSkin/textfield on.png", ClassID(Texture2D)},
    {11026, "GameSkin/textfield hover.png", ClassID(Texture2D)},
    {10102, "Arial.ttf", ClassID(Font)},
    {10100, "Arial.ttf", ClassID(Material)},
    {10754, "Sprites-Default.mat", ClassID(Material)},
    {10200, "Sphere.fbx", ClassID(Mesh)},
    {10202, "Cube.fbx", ClassID(Mesh)},
    {10203, "Cylinder.fbx", ClassID(Mesh)},
    {10204, "Plane.fbx", ClassID(Mesh)},
    {10205, "Capsule.fbx", ClassID(Mesh)},
    {10206, "New-Cylinder.fbx", ClassID(Mesh)},
    {10207, "New-Sphere.fbx", ClassID(Mesh)},
    {10208, "New-Capsule.fbx", ClassID(Mesh)},
    {10209, "New-Plane.fbx", ClassID(Mesh)},
    {10210, "Quad.fbx", ClassID(Mesh)},
    {10211, "icosphere.fbx", ClassID(Mesh)},
    {10212, "icosahedron.fbx", ClassID(Mesh)},
    {10213, "pyramid.fbx", ClassID(Mesh)},
    {11000, "GameSkin/GameSkin.guiskin", ClassID(MonoBehaviour)},
    {11998, "DeveloperConsole", ClassID(MonoScript)},
    {11999, "UserAuthorizationDialog", ClassID(MonoScript)},
    {12001, "GUISkin", ClassID(MonoScript)},
};

// Asked for before the table exists (splash and GUI set-up); they are looked up anyway.
const char* const kLookedUpBeforeFilled[] = {"Internal-Halo.shader",     "Internal-GUITexture.shader",
                                             "Soft.psd",                 "UI/UI-Default.shader",
                                             "UI/UI-DefaultFont.shader", "Normal-Diffuse.shader"};

// Orders by name, and by class when the names are equal. The sort and the binary search must share
// this order, or entries would be missed. The IDs take no part, so a search key can leave them 0.
bool EntryLess(const BuiltinResourceManager::Entry& a, const BuiltinResourceManager::Entry& b)
{
    const int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.classID < b.classID;
}

// Null again after clean-up, so a later GetBuiltinResourceManager call would make a new manager
// with an empty table.
BuiltinResourceManager* s_BuiltinResources = nullptr;

void DestroyBuiltinResourceManager(void*)
{
    if (!s_BuiltinResources)
        return;
    ORVEX_DELETE(s_BuiltinResources, kMemResource);
    s_BuiltinResources = nullptr;
}
void CreateBuiltinResourceManager(void*) { GetBuiltinResourceManager(); }
InitCleanupRegistrar s_BuiltinResourcesRegistrar(CreateBuiltinResourceManager, DestroyBuiltinResourceManager, 0);
} // namespace

BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (!s_BuiltinResources)
        s_BuiltinResources = ORVEX_NEW(BuiltinResourceManager, kMemResource)();
    return *s_BuiltinResources;
}

void InitializeBuiltinResources() { GetBuiltinResourceManager().RegisterBuiltinResources(); }

void BuiltinResourceManager::RegisterBuiltinResources(const char* resourceFilePath)
{
    // Only the pointer is kept, so the caller's string must live as long as the manager uses it.
    m_ResourceFilePath = resourceFilePath;
    m_Filled = true;
    // Emptied first, so that registering again replaces the entries instead of doubling them.
    m_Entries.clear();
    PersistentManager& manager = GetPersistentManager();
    for (const BuiltinRow& row : kBuiltinRows)
        m_Entries.push_back({row.name, row.classID, row.localID,
                             manager.PathAndLocalIDToInstanceID(m_ResourceFilePath, row.localID)});
    std::sort(m_Entries.begin(), m_Entries.end(), EntryLess);
}

// lower_bound gives the first entry not less than the key; if the key is not less than that entry
// either, the two match. Asking for "Cube.fbx" as a Texture2D stops at the Cube.fbx mesh or at the
// entry after it, depending on the class order, and gives 0 both ways.
int BuiltinResourceManager::GetResourceInstanceID(ClassIDType classID, const char* name) const
{
    if (!name)
        return 0;
    const Entry key{name, classID, 0, 0};
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, EntryLess);
    return it != m_Entries.end() && !EntryLess(key, *it) ? it->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(ClassIDType classID, const char* name)
{
    if (!name)
        return nullptr;
    // Before the table is filled, a name outside the early list gives null without an error. A
    // listed name goes on to the lookup, where the empty table yields ID 0.
    if (!m_Filled &&
        std::none_of(std::begin(kLookedUpBeforeFilled), std::end(kLookedUpBeforeFilled),
                     [name](const char* early) { return std::strcmp(early, name) == 0; }))
        return nullptr;
    // A script object is read in its script's layout: the file's scripts are read first, as
    // the game's own scripts are read with the global managers.
    if (classID == ClassID(MonoBehaviour))
        for (const Entry& entry : m_Entries)
            if (entry.classID == ClassID(MonoScript) && GetPersistentManager().IsObjectAvailable(entry.instanceID))
                InstanceIDToObjectOrLoad(entry.instanceID);
    // A pair missing from the table passes 0 here instead of returning early, so the check below
    // covers missing entries as well as failed loads.
    Object* object = InstanceIDToObjectOrLoad(GetResourceInstanceID(classID, name));
    // The loaded object's own class decides, not the table's: a subclass of the requested class
    // passes, and an unrelated class counts as a failure.
    if (object && object->IsDerivedFrom(classID))
        return object;
    ErrorString((std::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

void BuiltinResourceManager::DestroyAllResources()
{
    // IDToPointer is used rather than the loading call, so that entries nobody requested are not
    // loaded just to be deleted.
    for (const Entry& entry : m_Entries)
        if (Object* object = Object::IDToPointer(entry.instanceID))
            DeleteObject(object);
    // m_Filled stays true, so until the next registration every named request goes on to the
    // lookup and gets ID 0.
    m_Entries.clear();
}
