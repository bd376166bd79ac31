/*
 * Saves, loads and applies a material's authored property values. On writing, property IDs become
 * names in a temporary list; on reading, the names are looked up again and the maps are refilled
 * with the resulting IDs. AddMissingFrom takes values from a shader's sheet into the maps, and
 * ApplyTo carries them the other way. Saved values that a sheet does not declare stay in the maps,
 * so they are still there for a later shader.
 */
#include "Runtime/Shaders/OrvexPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Serialize/SavedMapTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
/// "FastPropertyName": a property ID stored as its name.
struct SavedPropertyName
{
    std::string name;
    bool present = false; ///< stays false when a tree-driven read finds no "name"

    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        // A tree-driven read can meet a stored layout without this field; with the other transfers
        // the name counts as present.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            present = transfer.DidReadLastProperty();
        else
            present = true;
        // Names vary in length, so the stream is aligned again before the value that follows.
        transfer.Align();
    }
};

template <class Value>
using SavedEntries = SavedMap<std::pair<SavedPropertyName, Value>>;

// The fewest stored bytes of one entry: the name's length, then the value.
constexpr size_t kNameBytes = 4;
// 12 bytes for the texture reference and 16 for scale and offset as four floats; with the name's
// length that makes 32. An empty name adds no bytes of its own.
constexpr size_t kTexEnvEntryBytes = kNameBytes + 12 + 16;
constexpr size_t kFloatEntryBytes = kNameBytes + 4;
constexpr size_t kColorEntryBytes = kNameBytes + 16;

/// The map's entries in strcmp order of their names.
template <class Map>
void CollectSorted(const Map& map, SavedEntries<typename Map::mapped_type>& out)
{
    out.entries.reserve(map.size());
    for (const auto& entry : map)
    {
        FastPropertyName name;
        name.index = entry.first;
        out.entries.emplace_back(SavedPropertyName{name.GetName(), true}, entry.second);
    }
    // The map runs in ID order, which need not be the order of the names.
    std::sort(out.entries.begin(), out.entries.end(), [](const auto& a, const auto& b) {
        return std::strcmp(a.first.name.c_str(), b.first.name.c_str()) < 0;
    });
}

/// Replaces the map by the read entries; of two equal names the first read wins.
template <class Map>
void StoreRead(const SavedEntries<typename Map::mapped_type>& read, Map& map)
{
    map.clear();
    for (const auto& entry : read.entries)
    {
        // Without a name there is no ID to store the value under, so the entry is dropped.
        if (!entry.first.present)
            continue;
        const int id = GetPropertyIdByName(entry.first.name.c_str());
        // A name for which no ID is returned is dropped too. Since insert leaves an existing key
        // alone, a repeated name cannot replace the earlier value.
        if (id != -1)
            map.insert(std::make_pair(id, entry.second));
    }
}

template <class TransferFunction, class Map>
void TransferSavedMap(TransferFunction& transfer, Map& map, const char* name, size_t minimumEntryBytes)
{
    SavedEntries<typename Map::mapped_type> entries;
    entries.minimumEntryBytes = minimumEntryBytes;
    // Transfers that do not read send a copy of the map; a read starts with an empty list.
    if (!transfer.IsReading())
        CollectSorted(map, entries);
    transfer.Transfer(entries, name);
    if (!transfer.IsReading())
        return;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (!transfer.DidReadLastProperty())
            return; // a stored layout without the map keeps what the object had
    StoreRead(entries, map);
}

// The result is the property's ID, the key used by the saved maps, not a position in the sheet.
int IndexOfName(const ShaderPropertySheet& sheet, int index) { return sheet.GetNameID(index); }
} // namespace

template <class TransferFunction>
void OrvexTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template <class TransferFunction>
void OrvexPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // Textures are the only references held here, and the map is keyed by property ID, so they
        // can be remapped in place without rebuilding it.
        for (TexEnvMap::value_type& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
        return;
    }
    TransferSavedMap(transfer, m_TexEnvs, "m_TexEnvs", kTexEnvEntryBytes);
    TransferSavedMap(transfer, m_Floats, "m_Floats", kFloatEntryBytes);
    TransferSavedMap(transfer, m_Colors, "m_Colors", kColorEntryBytes);
}

ORVEX_INSTANTIATE_VALUE_TRANSFER(OrvexTexEnv)
ORVEX_INSTANTIATE_VALUE_TRANSFER(OrvexPropertySheet)

bool OrvexPropertySheet::AddMissingFrom(const ShaderPropertySheet& sheet)
{
    bool added = false;
    // The second member of insert's result is true only for a new key, so a saved value is never
    // overwritten and the flag reports real additions.
    for (int i = sheet.GetGroupBegin(kShaderPropFloat); i < sheet.GetGroupEnd(kShaderPropFloat); ++i)
        added |= m_Floats.insert(std::make_pair(IndexOfName(sheet, i), sheet.GetFloat(i))).second;
    for (int i = sheet.GetGroupBegin(kShaderPropVector); i < sheet.GetGroupEnd(kShaderPropVector); ++i)
    {
        // Auxiliary vectors are not taken into the saved colours.
        if (sheet.GetFlags(i) & kShaderPropFlagAuxiliary)
            continue;
        const Vector4f v = sheet.GetVector(i);
        added |= m_Colors.insert(std::make_pair(IndexOfName(sheet, i), ColorRGBAf(v.x, v.y, v.z, v.w))).second;
    }
    for (int i = sheet.GetGroupBegin(kShaderPropTexture); i < sheet.GetGroupEnd(kShaderPropTexture); ++i)
    {
        const int id = IndexOfName(sheet, i);
        // Tested first so that the texture record is read only for IDs still lacking.
        if (m_TexEnvs.count(id))
            continue;
        const ShaderTextureRecord& record = sheet.GetTextureAt(sheet.GetValueOffset(i));
        const Vector4f scaleOffset = sheet.GetScaleOffset(record.scaleOffsetOffset);
        OrvexTexEnv env;
        // The vector packs scale in x and y and offset in z and w: (2, 2, 0.5, 0) gives scale (2,
        // 2) and offset (0.5, 0).
        env.m_Scale = Vector2f(scaleOffset.x, scaleOffset.y);
        env.m_Offset = Vector2f(scaleOffset.z, scaleOffset.w);
        m_TexEnvs.insert(std::make_pair(id, env));
        added = true;
    }
    return added;
}

void OrvexPropertySheet::ApplyTo(ShaderPropertySheet& sheet) const
{
    for (const FloatMap::value_type& entry : m_Floats)
        if (sheet.FindFloatProperty(entry.first) >= 0)
            sheet.SetFloat(entry.first, 0, entry.second);
    for (const ColorMap::value_type& entry : m_Colors)
        if (sheet.FindVectorProperty(entry.first) >= 0)
        {
            const ColorRGBAf& c = entry.second;
            // Copies the components in the order AddMissingFrom read them, x to r through w to a,
            // so a default returns unchanged.
            sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a), 0);
        }
    for (const TexEnvMap::value_type& entry : m_TexEnvs)
        if (sheet.FindTextureProperty(entry.first) >= 0)
        {
            const Texture* texture = entry.second.m_Texture;
            sheet.SetTextureWithScaleOffset(entry.first, texture, entry.second.m_Scale, entry.second.m_Offset);
        }
}

void OrvexPropertySheet::MergeMissingFrom(const OrvexPropertySheet& other)
{
    // Range insert skips keys already there: 1 here and 2 in the other sheet under one ID leaves
    // 1.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void OrvexPropertySheet::Clear()
{
    // Empties the saved values only; a sheet filled earlier by ApplyTo keeps what it was given.
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}
