#pragma once
// The per-object light jobs: every visible renderer gets the active lights that touch it,
// sorted by importance, as one range of a shared entry list.
#include "Runtime/Camera/CullResults.h"

/// About 500 light-renderer pairs per block, at most 16 blocks; nothing without visible
/// renderers or active lights. Renderer i's lights are entries offsets[i] to offsets[i + 1] - 1.
void ScheduleObjectLightCullingJobs(JobGroupHandle& fence, int renderingPath, dynamic_array<VisibleNode>& visible,
                                    const ActiveLights& lights, dynamic_array<ObjectLightEntry>& entries,
                                    dynamic_array<int32_t>& offsets);

/// The importance of an active light for a renderer whose world box has this centre: the
/// light's importance, ×16 for a shadowed directional light or attenuated by distance for the
/// others, plus the render-mode bias.
float ComputeObjectLightImportance(const ActiveLight& light, const Vector3f& rendererCentre);
