/*
 * Applies water quality settings to the shader of the surface material and to a pair of shader
 * keywords. Update calls RefreshShader every frame while a surface material exists, and
 * RefreshShader may clear softEdges. OnTileRendering reads that same flag to decide whether the
 * drawing camera needs a depth texture.
 */
#include "Managed/Game/World/WaterMaterialQuality.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/SystemInfo.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

constexpr int32_t kDepthTextureBit = 1;
constexpr M::RenderTextureFormat kDepthFormat = M::RenderTextureFormat(1);

QuarnStringLiteral s_SoftOn(GameLiterals::kKeywordWaterSoftOn);
QuarnStringLiteral s_SoftOff(GameLiterals::kKeywordWaterSoftOff);

void WaterMaterialQuality_ctor(WaterMaterialQuality* self)
{
    self->detail = WaterDetail::High;
    self->softEdges = true;
}

// Adds the bit to the camera's present mode, so bits set by others stay and a repeated call
// changes nothing. Nothing here takes the bit away when soft edges go off.
void AddDepthTexture(M::Camera* camera)
{
    M::Camera_set_depthTextureMode(camera, M::Camera_get_depthTextureMode(camera) | kDepthTextureBit);
}
} // namespace

// Works by thresholds, so values outside the enum still land on an end level: 2 and 7 give 501, 1
// gives 301, and 0 and -1 give 201.
int32_t WaterMaterialQuality_LevelOfDetail(WaterDetail detail)
{
    if (detail > WaterDetail::Medium)
        return 501;
    if (detail > WaterDetail::Low)
        return 301;
    return 201;
}

void WaterMaterialQuality_Update(WaterMaterialQuality* self)
{
    if (M::Object_op_Implicit(self->surfaceMaterial))
        WaterMaterialQuality_RefreshShader(self);
}

// Uses surfaceMaterial without testing it. Update makes that test first, and a direct caller has
// to do the same.
void WaterMaterialQuality_RefreshShader(WaterMaterialQuality* self)
{
    M::Shader_set_maximumLOD(M::Material_get_shader(self->surfaceMaterial),
                             WaterMaterialQuality_LevelOfDetail(self->detail));
    // This goes one way: without the format the flag itself is cleared, which also stops
    // OnTileRendering from asking for depth textures, and only an outside write to the field turns
    // it on again.
    if (!M::SystemInfo_SupportsRenderTextureFormat(kDepthFormat))
        self->softEdges = false;
    if (self->softEdges)
    {
        // Each branch writes both keywords, so a change of softEdges never leaves the two on
        // together.
        M::Shader_EnableKeyword(s_SoftOn.Get());
        M::Shader_DisableKeyword(s_SoftOff.Get());
        if (M::Camera* main = M::Camera_get_main(); M::Object_op_Implicit(main))
            AddDepthTexture(main);
    }
    else
    {
        M::Shader_EnableKeyword(s_SoftOff.Get());
        M::Shader_DisableKeyword(s_SoftOn.Get());
    }
}

void WaterMaterialQuality_OnTileRendering(WaterMaterialQuality* self, M::Transform*, M::Camera* camera)
{
    if (M::Object_op_Implicit(camera) && self->softEdges)
        AddDepthTexture(camera);
}

void DeclareWaterMaterialQuality(QuarnImage* image)
{
    s_SoftOn.Declare();
    s_SoftOff.Declare();
    QuarnDeclareEnum<WaterDetail>(image, "", "WaterDetail");
    QuarnDeclareClass<WaterMaterialQuality>(image, "", "WaterMaterialQuality")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("surfaceMaterial", &WaterMaterialQuality::surfaceMaterial)
        .Field("detail", &WaterMaterialQuality::detail)
        .Field("softEdges", &WaterMaterialQuality::softEdges)
        .Method(".ctor", &WaterMaterialQuality_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Update", &WaterMaterialQuality_Update, kQuarnMethodPrivate)
        .Method("OnTileRendering", &WaterMaterialQuality_OnTileRendering)
        .Method("RefreshShader", &WaterMaterialQuality_RefreshShader);
}
} // namespace Game
