/*
 * Maps tag and layer names to numbers and back, and turns sorting-layer IDs into drawing order.
 * Reset enters the built-in names, and ApplyRead starts from that state before adding the user
 * entries of loaded data, so built-ins survive every load. RegisterTag and RegisterLayer fill the
 * lookup tables and log clashes without overwriting what is there. Sorting layers are kept as an
 * ordered list, with the default layer's index stored beside it as the zero point.
 */
#include "Runtime/Objects/TagManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TagManager, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(TagManager)

namespace
{
// Returned by reference for unknown tags and layers, so it has to outlive the callers' use of it.
const std::string kEmpty;

struct BuiltinName
{
    int number;
    const char* name;
};
// Registration order: the tag table with 5, 7, 6 last.
const BuiltinName kBuiltinTags[] = {{0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
                                    {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}};
const BuiltinName kBuiltinLayers[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};
} // namespace

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Virtual dispatch inside a constructor stops at this class, so this is TagManager's own
    // Reset.
    Reset();
}

void TagManager::Reset()
{
    m_StringToTag.clear();
    m_TagToString.clear();
    m_StringToLayer.clear();
    for (std::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.assign(1, SortingLayerEntry{"Default", 0});
    m_DefaultSortingLayer = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

// The two maps are filled independently and the first entry wins in each. Registering "Player"
// again as 20000 logs a message, leaves StringToTag("Player") at 6 and still makes
// TagToString(20000) return "Player".
void TagManager::RegisterTag(int tag, const std::string& name)
{
    if (!m_StringToTag.emplace(name, tag).second && !name.empty())
        ORVEX_LOG_MODE(("Default GameObject Tag: " + name + " already registered").c_str(), kLog, GetInstanceID());
    if (!m_TagToString.emplace(tag, name).second)
        ORVEX_LOG_MODE(("Default GameObject Tag for name: " + name + " already registered").c_str(), kLog,
                       GetInstanceID());
}

void TagManager::RegisterLayer(int index, const std::string& name)
{
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return;
    }
    // Unnamed layers in loaded data share the empty name, so its repeats are not logged.
    if (!m_StringToLayer.emplace(name, index).second && !name.empty())
        ORVEX_LOG_MODE(("Default GameObject BitMask: " + name + " already registered").c_str(), kLog,
                       GetInstanceID());
    if (!m_LayerNames[index].empty())
        ORVEX_LOG_MODE(("Default GameObject BitMask for name: " + name + " already registered").c_str(), kLog,
                       GetInstanceID());
    else
        m_LayerNames[index] = name;
}

int TagManager::StringToTag(const std::string& name) const
{
    auto it = m_StringToTag.find(name);
    return it == m_StringToTag.end() ? -1 : it->second;
}

const std::string& TagManager::TagToString(int tag) const
{
    auto it = m_TagToString.find(tag);
    return it == m_TagToString.end() ? kEmpty : it->second;
}

int TagManager::StringToLayer(const std::string& name) const
{
    auto it = m_StringToLayer.find(name);
    return it == m_StringToLayer.end() ? -1 : it->second;
}

const std::string& TagManager::LayerToString(int index) const
{
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return kEmpty;
    }
    return m_LayerNames[index];
}

// The value is the distance from the default layer in the list. With IDs 7, 0, 9 in that order the
// default index is 1, so ID 7 gives -1, ID 0 gives 0 and ID 9 gives 1. An unknown ID also gives 0;
// IsValidSortingLayerID tells the two cases apart.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); i++)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int(i) - m_DefaultSortingLayer;
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::ApplyRead(const std::vector<std::string>& tags, const std::vector<std::string>& layers,
                           std::vector<SortingLayerEntry>&& sortingLayers)
{
    Reset();
    // Numbers follow the position among non-empty names: "Enemy", "", "Boss" become 20000 and
    // 20001. Names past 30000 are dropped without a message.
    int nextTag = kFirstUserTag;
    for (const std::string& tag : tags)
        if (!tag.empty() && nextTag <= kLastUserTag)
            RegisterTag(nextTag++, tag);
    // Built-in layer names in the data are ignored.
    const size_t layerEnd = std::min(layers.size(), size_t(kLayerCount));
    for (size_t i = kFirstUserLayer; i < layerEnd; i++)
        RegisterLayer(int(i), layers[i]);

    m_SortingLayers = std::move(sortingLayers);
    // The list's size stands for "not found"; the first entry with ID 0 becomes the default.
    size_t defaultIndex = m_SortingLayers.size();
    for (size_t i = 0; i < m_SortingLayers.size(); i++)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            defaultIndex = i;
            break;
        }
    // Without a default entry, one goes in at the front, so loaded layers 5 and 9 get the values 1
    // and 2. An empty list ends up with the default alone.
    if (defaultIndex == m_SortingLayers.size())
    {
        m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{"Default", 0});
        defaultIndex = 0;
    }
    m_DefaultSortingLayer = int(defaultIndex);
}

TagManager* GetTagManager()
{
    // The cast is unchecked: that manager slot must hold a TagManager.
    return static_cast<TagManager*>(GetManagerByIndex(ManagerContext::kTagManager));
}
