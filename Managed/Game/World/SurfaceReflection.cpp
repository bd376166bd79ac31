/*
 * Draws a mirrored view of the scene for a water surface and puts it in the surface material. A
 * tile callback asks for a render, which is skipped if that camera already had one since the last
 * LateUpdate. The render reflects the source camera's view in the water plane, tilts the near
 * plane onto the water and draws into the mirror camera's target. One mirror camera and one target
 * serve every source camera. Start must have fetched the material before the image can be handed
 * over.
 */
#include "Managed/Game/World/SurfaceReflection.h"

#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/ReflectiveWater.h"
#include "Managed/Game/World/WaterMaterialQuality.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GL.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Skybox.h"
#include "Managed/OrvexEngine/StringUtf8.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

constexpr int32_t kTargetNotSaved = 52;
constexpr int32_t kMirrorClearSkybox = 1;
constexpr int32_t kMirrorClearSolidColour = 2;
constexpr int32_t kRenderingPathForward = 1;

QuarnStringLiteral s_MirrorProperty(GameLiterals::kPropertyMirrorTexture);
QuarnStringLiteral s_WaterLayerName(GameLiterals::kLayerWaterName);
QuarnStringLiteral s_SurfaceKeywordBasic(GameLiterals::kKeywordWaterBasic);
QuarnStringLiteral s_SurfaceKeywordReflect(GameLiterals::kKeywordWaterReflect);

// The background is an opaque mid grey, and the offset lifts the mirror plane 0.07 units along the
// surface's up direction.
void SurfaceReflection_ctor(SurfaceReflection* self)
{
    self->mirrorBackground = M::Color{0.5f, 0.5f, 0.5f, 1};
    self->textureProperty = s_MirrorProperty.Get();
    self->planeOffset = 0.07f;
}

/// The mask without the water layer's bit (a missing layer name clears the top bit, as a
/// shift by -1 does in the scripts' language).
int32_t WithoutWaterLayer(M::LayerMask mask)
{
    const int32_t layer = M::LayerMask_NameToLayer(s_WaterLayerName.Get());
    // Layer 4 clears the bit worth 16, so a mask of 0xFF becomes 0xEF. Water on that layer thus
    // stays out of its own mirror image.
    return M::LayerMask_op_Implicit(mask) & ~int32_t(1u << (uint32_t(layer) & 31u));
}

// Disabling the camera keeps the engine from drawing it by itself; it draws only through
// Camera_Render in RenderMirror. The background set here replaces the caller's, and RenderMirror
// sets the wanted one again before drawing.
void ApplyMirrorMask(M::Camera* camera, M::LayerMask mask)
{
    M::Camera_set_cullingMask(camera, WithoutWaterLayer(mask));
    M::Camera_set_backgroundColor(camera, M::Color{0, 0, 0, 0});
    M::Behaviour_set_enabled(camera, false);
}

// The background and clear flags are only a base state that RenderMirror overwrites at once; the
// depth texture mode and the forward path stay in force for the render.
void ResetCameraState(M::Camera* camera)
{
    M::Camera_set_depthTextureMode(camera, 0);
    M::Camera_set_backgroundColor(camera, M::Color{0, 0, 0, 0});
    M::Camera_set_clearFlags(camera, kMirrorClearSolidColour);
    M::Camera_set_renderingPath(camera, kRenderingPathForward);
}

void RenderOncePerCamera(SurfaceReflection* self, M::Camera* camera)
{
    if (!self->renderedCameras)
        self->renderedCameras =
            quarn_dictionary_new(quarn_dictionary_class(QuarnClassOf<M::Camera>, quarn_corlib().booleanClass), 0);
    // A camera's first tile finds no entry, adds false, renders and sets true; its next tile finds
    // true and returns. A second camera has its own entry, so it renders again into the same
    // texture.
    bool rendered = false;
    if (!QuarnDictionaryTryGetValue(self->renderedCameras, camera, &rendered))
        QuarnDictionaryAdd(self->renderedCameras, camera, false);
    if (rendered)
        return;
    if (!M::Object_op_Implicit(self->mirrorCamera))
        self->mirrorCamera = SurfaceReflection_MakeMirrorCamera(self, camera);
    SurfaceReflection_RenderMirror(self, camera, self->mirrorCamera);
    // Set only after the render returns, so an exception leaves false and the next tile tries
    // again. An early return inside RenderMirror still counts as rendered.
    QuarnDictionarySet(self->renderedCameras, camera, true);
}

// Negating the pitch turns a camera that looks 30 degrees down into one that looks 30 degrees up,
// as its mirror image does.
M::Vector3 MirroredAngles(M::Camera* source)
{
    const M::Vector3 angles = M::Transform_get_eulerAngles(M::Component_get_transform(source));
    return M::Vector3{-angles.x, angles.y, angles.z};
}
} // namespace

// Zero gives 0 rather than 1, and so does NaN, which fails both comparisons.
float SurfaceReflection_Sign(float value)
{
    if (value > 0.0f)
        return 1.0f;
    if (value < 0.0f)
        return -1.0f;
    return 0.0f;
}

// Needs a WaterMaterialQuality on the same object and raises a null reference without one. The
// material is read once, so a later change to that component's field is not picked up here.
void SurfaceReflection_Start(SurfaceReflection* self)
{
    auto* quality = M::Component_GetComponent<WaterMaterialQuality>(self);
    if (!quality)
        quarn_throw_null_reference();
    self->waterMaterial = quality->surfaceMaterial;
}

void SurfaceReflection_OnEnable(SurfaceReflection*)
{
    M::Shader_EnableKeyword(s_SurfaceKeywordReflect.Get());
    M::Shader_DisableKeyword(s_SurfaceKeywordBasic.Get());
}

void SurfaceReflection_OnDisable(SurfaceReflection*)
{
    M::Shader_EnableKeyword(s_SurfaceKeywordBasic.Get());
    M::Shader_DisableKeyword(s_SurfaceKeywordReflect.Get());
}

// Emptying the record lets every camera render afresh; the dictionary does not exist until the
// first tile is drawn.
void SurfaceReflection_LateUpdate(SurfaceReflection* self)
{
    if (self->renderedCameras)
        quarn_dictionary_clear(self->renderedCameras);
}

void SurfaceReflection_OnTileRendering(SurfaceReflection* self, M::Transform*, M::Camera* camera)
{
    RenderOncePerCamera(self, camera);
    // Runs for every tile, even when the render was skipped, so the material keeps pointing at the
    // current target.
    if (M::Object_op_Implicit(self->mirrorCamera) && M::Object_op_Implicit(self->waterMaterial))
        M::Material_SetTexture(self->waterMaterial, self->textureProperty,
                               M::Camera_get_targetTexture(self->mirrorCamera));
}

M::Camera* SurfaceReflection_MakeMirrorCamera(SurfaceReflection* self, M::Camera* source)
{
    const std::string name = M::ToUtf8(M::Object_get_name(M::Component_get_gameObject(self))) +
                             GameLiterals::kSeparatorMirrorCamera +
                             M::ToUtf8(M::Object_get_name(M::Component_get_gameObject(source)));
    QuarnString* text = quarn_string_new(name.c_str());
    // Looking the object up by its composed name reuses a mirror camera that already exists. The
    // name holds the source camera it was first made for, though later cameras share it.
    M::GameObject* object = M::GameObject_Find(text);
    if (!M::Object_op_Implicit(object))
        object = M::GameObject_ctor(text);
    auto* camera = M::GameObject_GetComponent<M::Camera>(object);
    if (!M::Object_op_Implicit(camera))
        camera = M::GameObject_AddComponent<M::Camera>(object);
    M::Camera_set_backgroundColor(camera, self->mirrorBackground);
    M::Camera_set_clearFlags(camera, self->mirrorSkybox ? kMirrorClearSkybox : kMirrorClearSolidColour);
    ApplyMirrorMask(camera, self->mirrorLayers);
    // An existing target is kept, so its size does not follow later changes of the source camera's
    // size.
    if (!M::Object_op_Implicit(M::Camera_get_targetTexture(camera)))
        M::Camera_set_targetTexture(camera, SurfaceReflection_MakeHalfSizeTarget(source));
    return camera;
}

M::RenderTexture* SurfaceReflection_MakeHalfSizeTarget(M::Camera* camera)
{
    // The cast drops the fraction: 1921 pixels give 960.
    const auto half = [](int32_t pixels) { return int32_t(float(pixels) * 0.5f); };
    M::RenderTexture* texture =
        M::RenderTexture_ctor(half(M::Camera_get_pixelWidth(camera)), half(M::Camera_get_pixelHeight(camera)), 24);
    M::Object_set_hideFlags(texture, kTargetNotSaved);
    return texture;
}

void SurfaceReflection_RenderMirror(SurfaceReflection* self, M::Camera* source, M::Camera* mirror)
{
    if (!M::Object_op_Implicit(mirror))
        return;
    // A material without the texture property has no use for the image, so the render is skipped;
    // having no material at all does not stop it.
    if (M::Object_op_Implicit(self->waterMaterial) &&
        !M::Material_HasProperty(self->waterMaterial, self->textureProperty))
        return;
    // Set again for each render, so changes to the component's layers, background and skybox
    // choice take effect without a new camera.
    M::Camera_set_cullingMask(mirror, WithoutWaterLayer(self->mirrorLayers));
    ResetCameraState(mirror);
    M::Camera_set_backgroundColor(mirror, self->mirrorBackground);
    M::Camera_set_clearFlags(mirror, self->mirrorSkybox ? kMirrorClearSkybox : kMirrorClearSolidColour);
    // The sky material is copied from the source camera on each render; if the source has no
    // Skybox, the mirror camera's own is left as it was.
    if (self->mirrorSkybox)
        if (auto* sky = M::Component_GetComponent<M::Skybox>(source); M::Object_op_Implicit(sky))
        {
            M::GameObject* mirrorObject = M::Component_get_gameObject(mirror);
            auto* mirrorSky = M::GameObject_GetComponent<M::Skybox>(mirrorObject);
            if (!M::Object_op_Implicit(mirrorSky))
                mirrorSky = M::GameObject_AddComponent<M::Skybox>(mirrorObject);
            M::Skybox_set_material(mirrorSky, M::Skybox_get_material(sky));
        }

    // A reflection reverses the winding of triangles, so without this the front faces would be
    // culled. It must be switched back after the render, or everything drawn later would be culled
    // the wrong way.
    M::GL_set_invertCulling(true);
    M::Transform* mirrorTransform = M::Component_get_transform(mirror);
    M::Transform* sourceTransform = M::Component_get_transform(source);
    M::Transform_set_eulerAngles(mirrorTransform, MirroredAngles(source));
    M::Transform_set_position(mirrorTransform, M::Transform_get_position(sourceTransform));

    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 pos = M::Transform_get_position(own);
    const M::Vector3 normal = M::Transform_get_up(own);
    // With up (0, 1, 0), height 2 and offset 0.07 this is (0, 1, 0, -2.07), the plane y = 2.07. A
    // camera at height 5 is then mirrored to -0.86.
    const M::Vector4 plane{normal.x, normal.y, normal.z, -M::Vector3_Dot(normal, pos) - self->planeOffset};
    M::Matrix4x4 reflection = ReflectiveWater_ReflectionMatrix(plane);
    self->lastCameraPosition = M::Transform_get_position(sourceTransform);
    const M::Vector3 mirrored = M::Matrix4x4_MultiplyPoint(&reflection, self->lastCameraPosition);

    // The reflection stands on the right, so world points are mirrored first and then taken into
    // the source camera's space.
    M::Camera_set_worldToCameraMatrix(mirror,
                                      M::Matrix4x4_op_Multiply(M::Camera_get_worldToCameraMatrix(source), reflection));
    // Comes after the view matrix is set, since the plane is wanted in the mirror camera's space.
    // The near plane then cuts away what lies below the water, which would otherwise block the
    // mirrored view.
    const M::Vector4 clip = ReflectiveWater_ClipPlaneInCameraSpace(mirror, pos, normal, 1.0f, self->planeOffset);
    M::Camera_set_projectionMatrix(mirror,
                                   SurfaceReflection_ObliqueProjection(M::Camera_get_projectionMatrix(source), clip));

    M::Transform_set_position(mirrorTransform, mirrored);
    M::Transform_set_eulerAngles(mirrorTransform, MirroredAngles(source));
    M::Camera_Render(mirror);
    M::GL_set_invertCulling(false);
}

M::Matrix4x4 SurfaceReflection_ObliqueProjection(M::Matrix4x4 projection, M::Vector4 plane)
{
    // The clip-space corner on the far side that the plane faces: plane x above 0 and y below 0
    // give (1, -1, 1, 1). The inverse projection takes it back to camera space as q.
    const M::Vector4 corner{SurfaceReflection_Sign(plane.x), SurfaceReflection_Sign(plane.y), 1, 1};
    const M::Vector4 q = M::Matrix4x4_op_Multiply(M::Matrix4x4_Inverse(projection), corner);
    // Scaling makes the dot product of c and q equal 2. The far plane is twice the fourth row
    // minus c, and the fourth row gives 1 at q, so the far plane still passes through that corner.
    const M::Vector4 c = M::Vector4_op_Multiply(plane, 2.0f / M::Vector4_Dot(plane, q));
    // The near plane is the sum of the third and fourth rows, so making the third row c minus the
    // fourth turns that sum into c.
    projection.m20 = c.x - projection.m30;
    projection.m21 = c.y - projection.m31;
    projection.m22 = c.z - projection.m32;
    projection.m23 = c.w - projection.m33;
    return projection;
}

void DeclareSurfaceReflection(QuarnImage* image)
{
    for (QuarnStringLiteral* s : {&s_MirrorProperty, &s_WaterLayerName, &s_SurfaceKeywordBasic, &s_SurfaceKeywordReflect})
        s->Declare();
    // The type given for renderedCameras must match the dictionary class that RenderOncePerCamera
    // creates.
    QuarnDeclareClass<SurfaceReflection>(image, "", "SurfaceReflection")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("mirrorLayers", &SurfaceReflection::mirrorLayers)
        .Field("mirrorSkybox", &SurfaceReflection::mirrorSkybox)
        .Field("mirrorBackground", &SurfaceReflection::mirrorBackground)
        .Field("textureProperty", &SurfaceReflection::textureProperty)
        .Field("planeOffset", &SurfaceReflection::planeOffset)
        .Field("lastCameraPosition", &SurfaceReflection::lastCameraPosition, kQuarnFieldPrivate)
        .Field("mirrorCamera", &SurfaceReflection::mirrorCamera, kQuarnFieldPrivate)
        .Field("waterMaterial", &SurfaceReflection::waterMaterial, kQuarnFieldPrivate)
        .Field("renderedCameras", QUARN_OFFSETOF(SurfaceReflection, renderedCameras),
               QuarnTypeRefOfClass(quarn_dictionary_class(QuarnClassOf<M::Camera>, quarn_corlib().booleanClass)),
               kQuarnFieldPrivate)
        .Method(".ctor", &SurfaceReflection_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Start", &SurfaceReflection_Start)
        .Method("OnEnable", &SurfaceReflection_OnEnable)
        .Method("OnDisable", &SurfaceReflection_OnDisable)
        .Method("LateUpdate", &SurfaceReflection_LateUpdate)
        .Method("OnTileRendering", &SurfaceReflection_OnTileRendering);
}
} // namespace Game
