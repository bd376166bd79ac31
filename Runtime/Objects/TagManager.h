#pragma once
// The project's tags, its 32 layer names and its sorting layers: names to numbers for
// GameObjects, scripts and renderers, and sorting-layer IDs to drawing order. Built-in
// entries are always present; user tags number from 20000, user layers take 8 to 31.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/GameManager.h"

struct SortingLayerEntry
{
    std::string name;
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

class TagManager : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)

    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserTag = 20000;
    static constexpr int kLastUserTag = 30000;
    static constexpr int kFirstUserLayer = 8;

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Empties everything and enters the built-in tags, layers and the default sorting layer.
    void Reset() override;
    bool SkipReferenceScan() const override { return true; }
    virtual void ApplySettings() {}

    int StringToTag(const std::string& name) const;
    /// The shared empty string when unknown.
    const std::string& TagToString(int tag) const;
    int StringToLayer(const std::string& name) const;
    /// "Layer index out of bounds" and the empty string for indices outside 0..31.
    const std::string& LayerToString(int index) const;
    void RegisterTag(int tag, const std::string& name);
    void RegisterLayer(int index, const std::string& name);

    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsValidSortingLayerID(uint32_t uniqueID) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayer; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void ApplyRead(const std::vector<std::string>& tags, const std::vector<std::string>& layers,
                   std::vector<SortingLayerEntry>&& sortingLayers);

    std::map<std::string, int> m_StringToTag;
    std::map<int, std::string> m_TagToString;
    std::map<std::string, int> m_StringToLayer;
    std::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayer = 0;
};

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    std::vector<std::string> tags;
    std::vector<std::string> layers;
    std::vector<SortingLayerEntry> sortingLayers;
    if (!transfer.IsReading())
    {
        for (auto it = m_TagToString.lower_bound(kFirstUserTag);
             it != m_TagToString.end() && it->first <= kLastUserTag; ++it)
            tags.push_back(it->second);
        layers.assign(m_LayerNames, m_LayerNames + kLayerCount);
        sortingLayers = m_SortingLayers;
    }
    transfer.Transfer(tags, "tags", 0x800);
    transfer.Transfer(layers, "layers", 0x800);
    transfer.Transfer(sortingLayers, "m_SortingLayers");
    if (transfer.IsReading())
        ApplyRead(tags, layers, std::move(sortingLayers));
}

TagManager* GetTagManager();
void RegisterClass_TagManager();
