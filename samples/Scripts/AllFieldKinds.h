#pragma once
// AllFieldKinds: a script holding a field of every kind the field serializer tells apart,
// and fields it must leave out (private without SerializeField, static, readonly, constant,
// [NonSerialized], delegate, a field whose name holds a full stop).
#include <cstdint>

#include "Managed/OrvexEngine/AnimationCurve.h"
#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Gradient.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "samples/Scripts/Difficulty.h"
#include "samples/Scripts/Direction.h"
#include "samples/Scripts/InventoryItem.h"
#include "samples/Scripts/ScoreFlags.h"

namespace samples
{
struct AllFieldKinds : OrvexEngine::MonoBehaviour
{
    // Primitives and strings.
    bool enabledFlag;
    char16_t letter;
    int8_t tiny;
    uint8_t octet;
    int16_t shortValue;
    uint16_t ushortValue;
    int32_t intValue;
    uint32_t uintValue;
    int64_t longValue;
    uint64_t ulongValue;
    float floatValue;
    double doubleValue;
    QuarnString* text;
    // The engine's fixed value types.
    OrvexEngine::Vector2 vector2;
    OrvexEngine::Vector3 vector3;
    OrvexEngine::Vector4 vector4;
    OrvexEngine::Rect rect;
    OrvexEngine::Quaternion rotation;
    OrvexEngine::Matrix4x4 matrix;
    OrvexEngine::Bounds bounds;
    OrvexEngine::Color color;
    OrvexEngine::Color32 color32;
    OrvexEngine::LayerMask layers;
    // Enums of each width.
    TeamColor team;
    Direction facing;
    Difficulty difficulty;
    ScoreFlags flags;
    // Engine classes with native state, and engine object references.
    OrvexEngine::AnimationCurve* curve;
    OrvexEngine::Gradient* gradient;
    OrvexEngine::RectOffset* padding;
    OrvexEngine::GameObject* target;
    OrvexEngine::Transform* anchor;
    // Nested serializable values.
    InventoryItem* item;
    ItemStats stats;
    // Arrays and lists.
    QuarnArray* scores;     ///< int[]
    QuarnArray* names;      ///< string[]
    QuarnArray* items;      ///< InventoryItem[]
    QuarnArray* waypoints;  ///< Vector3[]
    QuarnList* weights;     ///< List<float>
    QuarnList* inventory;   ///< List<InventoryItem>
    QuarnArray* grid;       ///< int[,]: not transferred
    QuarnArray* jagged;     ///< int[][]: not transferred
    // Private: serialized only with SerializeField.
    int32_t hiddenKept;
    int32_t hiddenSkipped;
    // Never serialized.
    int32_t skippedPublic; ///< [NonSerialized]
    int32_t readonlyValue;
    QuarnDelegate* onChanged;
    int32_t dottedName; ///< named "backing.field"
};

struct AllFieldKindsStatics
{
    int32_t instanceCount;
    int32_t maxItems; ///< a constant
};
} // namespace samples

void DeclareAllFieldKinds(QuarnImage* image);
