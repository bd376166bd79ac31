#pragma once
// The game scene with what the water surfaces draw through: the recording device as the
// graphics device with render textures allowed, the render and light managers, the quality
// settings and the render settings. Cameras render into render textures of their own, so
// that each render on the device begins with one clear.
#include <vector>

#include "Managed/Game/Tests/GameScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"

class WaterSceneTest : public GameSceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An enabled camera of 60 degrees looking along its angles, clearing to a solid colour,
    /// drawing into a render texture of the size.
    Camera& MakeCamera(const char* name, const Vector3f& position, const Vector3f& angles, int width = 640,
                       int height = 480);
    /// A material over a shader of the game's water kind: tag gives the water-mode tag's value
    /// (none for nullptr), with the mirror texture property.
    Material& MakeWaterMaterial(const char* tag);
    /// A 40 x 40 horizontal square at the height on the layer, drawn with the material.
    GameObject& MakeSurface(const char* name, float height, Material& material, int layer);
    /// Whether the global keyword is on.
    static bool KeywordOn(const char* keyword);
    /// The camera renders as the player does (culling, scripts' OnWillRenderObject, drawing);
    /// the device's log then holds that render only.
    void Render(Camera& camera);
    /// Clears on the device since the last Render: one per camera render.
    int Renders() const { return m_Device.Count("Clear"); }

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Assets;

private:
    Mesh& SquareMesh();
    GfxDevice* m_PreviousDevice = nullptr;
    GraphicsCaps m_Caps;
    QualitySettings* m_Quality = nullptr;
    PlayerSettings* m_Player = nullptr;
    RenderSettings* m_Settings = nullptr;
    Mesh* m_Square = nullptr;
};
