#pragma once
#include <cstdint>

class BaseRenderer;

/// One slot of the renderer scene or of an intermediate-renderer list.
struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodDataSet = 0;
    uint16_t lodGroupIndex = 0;
    uint32_t lodMask = 0;
    uint8_t sendWillRenderObject = 0;
    uint8_t pendingBoundsUpdate = 0;
    uint8_t pendingRemoval = 0;
};

/// A renderer's slot in the renderer scene; -1 when it is not registered.
typedef int32_t SceneHandle;
constexpr SceneHandle kInvalidSceneHandle = -1;
