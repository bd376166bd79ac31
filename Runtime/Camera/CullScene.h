#pragma once
// The culling driver of one camera: schedules the renderer culling jobs, prepares the visible
// nodes on worker threads, runs the renderer hooks, sends "OnWillRenderObject" and drives
// light and shadow culling. The camera fills the parameters first (Camera::Prepare...,
// GatherRendererLists); the results live until the camera has rendered.
#include <cstddef>

#include "Runtime/Camera/CullResults.h"

class Camera;

void CullScene(SceneCullingParameters& parameters, Camera& camera, CullResults& results);
/// Schedules the set-up, per-type and block jobs after the renderer culling; their fence is
/// the results' nodePreparationFence.
void ScheduleNodePreparation(const SceneCullingParameters& parameters, CullResults& results);
void CullLightsAndShadows(SceneCullingParameters& parameters, CullResults& results);
/// A cleared record for each active light of [first, end) that is visible, has shadows in range
/// and a shadow type; the others get no record.
void AddShadowedLightRecords(ActiveLights& lights, dynamic_array<ShadowCasterCullRecord>& records,
                             size_t first, size_t end);
/// Under the renderer scene's removal lock, to the GameObject of each renderer's component.
void SendOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
