#pragma once
// Shader properties, built-in shader variables and material properties are addressed by a
// 32-bit ID handed out once per name. The top two bits tag built-ins: 01 vector, 10 matrix,
// 11 texture, with the table index below; 00 is a dynamic name in order of registration.
// IDs are valid for one run only; files store names.
#include <cstdint>

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    /// Before the module starts the request is queued (the name must outlive the start-up)
    /// and the handle stays -1 until the queue is replayed.
    void Init(const char* name);
    /// "<noninit>" for -1 and IDs that name nothing.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & 0xC0000000u) != 0; }

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
};

enum
{
    kMaxPendingPropertyNames = 500,
};

/// The ID of a name, registering it when new; -1 before the module has started.
int GetPropertyIdByName(const char* name);
/// The ID of the name whose low 28 CRC-32 bits equal hash28; on a collision the name last
/// in strcmp order wins. -1 when none matches or the table does not exist.
bool FindPropertyIdByNameHash(uint32_t hash28, int& outId);
/// The low 28 bits of the name's CRC-32 (zlib form).
uint32_t ComputePropertyNameHash(const char* name);

/// Module start-up: the built-in name lookups, the name table, then the queued requests in
/// order. Run by the start-up registry; a second call does nothing.
void InitializeFastPropertyNames();
/// Module clean-up: frees the name table, then the built-in lookups. Handles go stale.
void CleanupFastPropertyNames();
