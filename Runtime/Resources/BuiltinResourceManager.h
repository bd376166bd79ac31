#pragma once
// The engine's own built-in assets (internal shaders, the default font, primitive meshes,
// the default GUI skin) in the built-in resource file, fetched by name and class. The table
// only names objects; each is loaded on its first request.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"

class Object;

class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* name;
        ClassIDType classID;
        int64_t localID;
        int32_t instanceID;
    };

    static constexpr const char* kResourceFilePath = "Library/orvex default resources";

    /// Fills the table from the built-in list (instance IDs allocated, nothing loaded).
    void RegisterBuiltinResources(const char* resourceFilePath = kResourceFilePath);
    /// The object, loading it when needed; null with an error when it cannot be produced as
    /// that class.
    Object* GetResource(ClassIDType classID, const char* name);
    /// 0 when the pair is not in the table.
    int GetResourceInstanceID(ClassIDType classID, const char* name) const;
    /// Deletes the loaded entries and empties the table.
    void DestroyAllResources();

    bool IsFilled() const { return m_Filled; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
    const char* m_ResourceFilePath = kResourceFilePath;
    bool m_Filled = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();
/// Fills the table; the graphics start-up calls it once.
void InitializeBuiltinResources();
