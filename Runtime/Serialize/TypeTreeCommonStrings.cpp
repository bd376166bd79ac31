/*
 * Holds the fixed buffer of common type tree names and translates both ways between a name and its
 * offset. Looking up an offset is plain pointer arithmetic on the buffer, while looking up a name
 * is a binary search in a sorted index that is built from the buffer on first use.
 */
#include "Runtime/Serialize/TypeTreeCommonStrings.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// Order is the format: "AABB" at 0, "AnimationClip" at 5, and so on.
const char kCommonStrings[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0"
    "ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0"
    "GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0"
    "MdFour\0MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0"
    "m_Enabled\0m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0"
    "m_ObjectHideFlags\0m_PrefabInternal\0m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0"
    "m_Version\0Object\0pair\0PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0"
    "PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0"
    "PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0"
    "short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0staticvector\0string\0TextAsset\0TextMesh\0Texture\0"
    "Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0UInt64\0UInt8\0unsigned int\0"
    "unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0m_ScriptingClassIdentifier\0";
// The literal's own NUL is the extra closing NUL.

struct Entry
{
    // A view into kCommonStrings, which lives as long as the program, so no text is copied.
    std::string_view name;
    int32_t offset;
};

const std::vector<Entry>& SortedEntries()
{
    // Initialised once, on the first call; the language makes concurrent first calls wait for it.
    static const std::vector<Entry> s_Entries = [] {
        std::vector<Entry> entries;
        // Stops before the extra closing NUL, which would otherwise be entered as an empty name.
        for (size_t at = 0; at + 1 < sizeof(kCommonStrings);)
        {
            const size_t length = std::strlen(kCommonStrings + at);
            entries.push_back({std::string_view(kCommonStrings + at, length), int32_t(at)});
            at += length + 1;
        }
        // The search in FindTypeTreeCommonString needs this same ordering by name.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return entries;
    }();
    return s_Entries;
}
} // namespace

const char* GetTypeTreeCommonStrings() { return kCommonStrings; }
size_t GetTypeTreeCommonStringsSize() { return sizeof(kCommonStrings); }

int32_t FindTypeTreeCommonString(const char* name)
{
    if (!name)
        return -1;
    const std::vector<Entry>& entries = SortedEntries();
    const std::string_view key(name);
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, std::string_view k) { return e.name < k; });
    // lower_bound yields the first entry not less than the key, which may be a different name,
    // hence the equality test.
    return it != entries.end() && it->name == key ? it->offset : -1;
}

// Expects the offset without bit 31. Only the range is checked, not that a name starts there: 5
// gives "AnimationClip" and 6 gives "nimationClip".
const char* GetTypeTreeCommonString(uint32_t offset)
{
    // The last byte is the closing NUL, not a name.
    return offset + 1 < sizeof(kCommonStrings) ? kCommonStrings + offset : nullptr;
}
