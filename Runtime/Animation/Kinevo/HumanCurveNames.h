#pragma once
// The names Kinevo binds by CRC-32: the 155 human curves (motion, root, goals, muscles,
// fingers, translation degrees of freedom) and the 103 built-in names.
#include <cstdint>

namespace kinevo
{
inline constexpr int kHumanCurveCount = 155;
inline constexpr int kBuiltinNameCount = 103;

struct BuiltinName
{
    uint32_t hash;
    const char* name;
};

/// Builds the human curve table; later calls do nothing. Safe from any thread.
void InitHumanCurveNames();
/// The index 0 to 154 of the human curve whose name has this CRC-32, or -1.
int32_t FindHumanCurveIndex(uint32_t hash);
/// The name of human curve index (0 to 154; no range check).
const char* GetHumanCurveName(int32_t index);

/// Entries of the body's name lists (no range check).
const char* GetFingerName(int32_t finger);
const char* GetPhalangeName(int32_t phalange);
const char* GetFingerDoFName(int32_t dof);
const char* GetBoneName(int32_t bone);
const char* GetMuscleName(int32_t muscle);
/// The bone of translation degree of freedom 0 to 6; -1 for any other index.
int32_t GetTDoFBoneIndex(int32_t index);

/// The built-in name table, built on first use.
const BuiltinName* GetBuiltinNames();
uint32_t GetBuiltinNameID(int32_t index);
/// The animation clips' name for the built-in IDs of their binding types.
inline uint32_t GetBindingTypeNameHash(int32_t index)
{
    return GetBuiltinNameID(index);
}
} // namespace kinevo
