/*
 * Renders the textures for a water surface each time a camera is about to draw it.
 * OnWillRenderObject picks the mode, gets hidden cameras and textures from
 * EnsureCamerasAndTextures, copies the viewing camera's settings, renders the mirrored and the
 * see-through view, and binds the results to the shared material. Separately, Update moves the
 * waves through material values. Hidden cameras are kept per viewing camera, while the two
 * textures are shared by all of them; OnDisable destroys both kinds. A static flag keeps the water
 * from rendering inside its own renders.
 */
#include "Managed/Game/World/ReflectiveWater.h"

#include <cmath>
#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/FlareLayer.h"
#include "Managed/OrvexEngine/GL.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/QualitySettings.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Skybox.h"
#include "Managed/OrvexEngine/SystemInfo.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

constexpr int32_t kHideAndDontSave = 61;
constexpr int32_t kDontSave = 52;
constexpr int32_t kClearSkybox = 1;
// Its complement is combined with both layer masks below, so objects on the water layer stay out
// of the two textures whatever the masks say.
constexpr int32_t kWaterLayerBit = 1 << GameLiterals::kWaterLayer;

QuarnStringLiteral s_ModeTag(GameLiterals::kWaterModeTag);
QuarnStringLiteral s_ModeReflectRefract(GameLiterals::kWaterModeReflectRefract);
QuarnStringLiteral s_ModeReflect(GameLiterals::kWaterModeReflect);
QuarnStringLiteral s_MirrorTexture(GameLiterals::kPropertyMirrorTexture);
QuarnStringLiteral s_SeeThroughTexture(GameLiterals::kPropertySeeThroughTexture);
QuarnStringLiteral s_KeywordBasic(GameLiterals::kKeywordWaterBasic);
QuarnStringLiteral s_KeywordReflect(GameLiterals::kKeywordWaterReflect);
QuarnStringLiteral s_KeywordRefract(GameLiterals::kKeywordWaterRefract);
QuarnStringLiteral s_WaveSpeed(GameLiterals::kPropertyWaveSpeed);
QuarnStringLiteral s_WaveScale(GameLiterals::kPropertyWaveScale);
QuarnStringLiteral s_WaveOffset(GameLiterals::kPropertyWaveOffset);
QuarnStringLiteral s_WaveScale4(GameLiterals::kPropertyWaveScale4);

// The key is the viewing camera, the value the hidden camera that renders for it.
QuarnClass* CameraMapClass()
{
    return quarn_dictionary_class(QuarnClassOf<M::Camera>, QuarnClassOf<M::Camera>);
}

// A mask of -1 has every bit set and so selects all layers. Both maps must exist from here on,
// because EnsureCamera and OnDisable use them without a null test. The supportedMode set here is a
// starting value that each render replaces.
void ReflectiveWater_ctor(ReflectiveWater* self)
{
    self->requestedMode = WaterRenderMode::ReflectRefract;
    self->dropPixelLights = true;
    self->targetSize = 256;
    self->planeOffset = 0.07f;
    self->mirrorLayers = M::LayerMask{-1};
    self->seeThroughLayers = M::LayerMask{-1};
    self->mirrorCameras = quarn_dictionary_new(CameraMapClass(), 0);
    self->seeThroughCameras = quarn_dictionary_new(CameraMapClass(), 0);
    self->supportedMode = WaterRenderMode::ReflectRefract;
}

/// The renderer's shared material when the object has both, else null.
M::Material* SharedMaterial(M::Component* self, M::Renderer** rendererOut = nullptr)
{
    M::Renderer* renderer = M::Component_GetComponent<M::Renderer>(self);
    // Filled in even when the function returns null, so a caller must test the material before
    // using the renderer.
    if (rendererOut)
        *rendererOut = renderer;
    if (!M::Object_op_Implicit(renderer))
        return nullptr;
    M::Material* material = M::Renderer_get_sharedMaterial(renderer);
    return M::Object_op_Implicit(material) ? material : nullptr;
}

QuarnString* Text(const std::string& text)
{
    return quarn_string_new(text.c_str());
}

/// A fresh square target of the edge, named prefix + the component's ID, replacing old.
M::RenderTexture* RemakeTexture(ReflectiveWater* self, M::RenderTexture* old, int32_t edge, const char* prefix)
{
    // The old texture goes before the new one is made, so a change of size doesn't hold both at
    // once.
    if (old)
        M::Object_DestroyImmediate(old);
    M::RenderTexture* texture = M::RenderTexture_ctor(edge, edge, 16);
    M::Object_set_name(texture, Text(prefix + std::to_string(M::Object_GetInstanceID(self))));
    M::RenderTexture_set_isPowerOfTwo(texture, true);
    M::Object_set_hideFlags(texture, kDontSave);
    return texture;
}

/// The hidden camera of cameras for the source, made when there is none.
M::Camera* EnsureCamera(ReflectiveWater* self, QuarnDictionary* cameras, M::Camera* source, const char* prefix)
{
    M::Camera* camera = nullptr;
    QuarnDictionaryTryGetValue(cameras, source, &camera);
    // An entry can outlive its camera. In that case a new camera is built and replaces the entry
    // under the same key.
    if (M::Object_op_Implicit(camera))
        return camera;
    // Both instance IDs go into the name, so each pair of water and viewing camera can be told
    // apart.
    const std::string name = prefix + std::to_string(M::Object_GetInstanceID(self)) +
                             GameLiterals::kSeparatorWaterCamera +
                             std::to_string(M::Object_GetInstanceID(source));
    M::GameObject* object = M::GameObject_ctor(Text(name));
    camera = static_cast<M::Camera*>(M::GameObject_AddComponent(object, M::Object_TypeOf(QuarnClassOf<M::Camera>)));
    // CopyCameraSettings looks for this component when the viewing camera clears to a skybox.
    M::GameObject_AddComponent(object, M::Object_TypeOf(QuarnClassOf<M::Skybox>));
    // Disabled, so that it draws only through the explicit Camera_Render calls and not as a
    // regular camera of the scene.
    M::Behaviour_set_enabled(camera, false);
    M::Transform* own = M::Component_get_transform(self);
    M::Transform* transform = M::GameObject_get_transform(object);
    M::Transform_set_position(transform, M::Transform_get_position(own));
    M::Transform_set_rotation(transform, M::Transform_get_rotation(own));
    M::GameObject_AddComponent(object, M::Object_TypeOf(QuarnClassOf<M::FlareLayer>));
    M::Object_set_hideFlags(object, kHideAndDontSave);
    QuarnDictionarySet(cameras, source, camera);
    return camera;
}

// Destroys the whole game object and with it the skybox and flare layer added beside the camera.
// The map is cleared only after the walk, since changing it during the walk would upset the
// cursor, and it stays usable for when the water is enabled again.
void DestroyCameraObjects(QuarnDictionary* cameras)
{
    QuarnDictionaryCursor cursor = quarn_dictionary_begin(cameras);
    void* key = nullptr;
    void* value = nullptr;
    while (quarn_dictionary_next(cameras, &cursor, &key, &value))
        if (M::Camera* camera = *static_cast<M::Camera**>(value); M::Object_op_Implicit(camera))
            M::Object_DestroyImmediate(M::Component_get_gameObject(camera));
    quarn_dictionary_clear(cameras);
}

// Turns one keyword on and the other two off, so no keyword of an earlier mode stays active beside
// the new one.
void SetModeKeywords(WaterRenderMode mode)
{
    auto set = [](QuarnStringLiteral& keyword, bool on) {
        if (on)
            M::Shader_EnableKeyword(keyword.Get());
        else
            M::Shader_DisableKeyword(keyword.Get());
    };
    set(s_KeywordBasic, mode == WaterRenderMode::Basic);
    set(s_KeywordReflect, mode == WaterRenderMode::Reflect);
    set(s_KeywordRefract, mode == WaterRenderMode::ReflectRefract);
}
} // namespace

// One set of statics serves all water objects, so renderingWater blocks nested renders of other
// waters too.
ReflectiveWaterStatics* ReflectiveWater_Statics()
{
    return QuarnStatics<ReflectiveWaterStatics>(QuarnClassOf<ReflectiveWater>);
}

// Without render textures or a material the answer is Basic. Otherwise the material's mode tag
// decides, and a tag that matches neither known text also gives Basic.
WaterRenderMode ReflectiveWater_DetectSupport(ReflectiveWater* self)
{
    if (!M::SystemInfo_get_supportsRenderTextures())
        return WaterRenderMode::Basic;
    M::Material* material = SharedMaterial(self);
    if (!material)
        return WaterRenderMode::Basic;
    QuarnString* mode = M::Material_GetTag(material, s_ModeTag.Get(), false);
    if (quarn_string_equals(mode, s_ModeReflectRefract.Get()))
        return WaterRenderMode::ReflectRefract;
    if (quarn_string_equals(mode, s_ModeReflect.Get()))
        return WaterRenderMode::Reflect;
    return WaterRenderMode::Basic;
}

// The lower of the two modes. This and the comparisons below rely on the enum rising from Basic
// through Reflect to ReflectRefract: a material that supports Reflect, asked for ReflectRefract,
// gives Reflect.
WaterRenderMode ReflectiveWater_EffectiveMode(ReflectiveWater* self)
{
    return self->supportedMode < self->requestedMode ? self->supportedMode : self->requestedMode;
}

// Basic leaves both results null, Reflect fills only mirror, and ReflectRefract fills both. When
// the mode drops, textures and cameras made earlier are kept until OnDisable.
void ReflectiveWater_EnsureCamerasAndTextures(ReflectiveWater* self, M::Camera* source, M::Camera** mirror,
                                              M::Camera** seeThrough)
{
    *mirror = nullptr;
    *seeThrough = nullptr;
    const WaterRenderMode mode = ReflectiveWater_EffectiveMode(self);
    if (mode < WaterRenderMode::Reflect)
        return;
    // The size is remembered beside the texture, so a change of targetSize takes effect at the
    // next render.
    if (!M::Object_op_Implicit(self->mirrorTexture) || self->mirrorTextureSize != self->targetSize)
    {
        self->mirrorTexture =
            RemakeTexture(self, self->mirrorTexture, self->targetSize, GameLiterals::kPrefixMirrorTexture);
        self->mirrorTextureSize = self->targetSize;
    }
    *mirror = EnsureCamera(self, self->mirrorCameras, source, GameLiterals::kPrefixMirrorCamera);
    if (mode != WaterRenderMode::ReflectRefract)
        return;
    if (!M::Object_op_Implicit(self->seeThroughTexture) || self->seeThroughTextureSize != self->targetSize)
    {
        self->seeThroughTexture =
            RemakeTexture(self, self->seeThroughTexture, self->targetSize, GameLiterals::kPrefixSeeThroughTexture);
        self->seeThroughTextureSize = self->targetSize;
    }
    *seeThrough = EnsureCamera(self, self->seeThroughCameras, source, GameLiterals::kPrefixSeeThroughCamera);
}

// A null destination is ignored, which lets the caller pass both hidden cameras in any mode. The
// copy must come before the caller sets the projection matrix, which has to keep its tilted near
// plane.
void ReflectiveWater_CopyCameraSettings(M::Camera* source, M::Camera* destination)
{
    if (!M::Object_op_Implicit(destination))
        return;
    M::Camera_set_clearFlags(destination, M::Camera_get_clearFlags(source));
    M::Camera_set_backgroundColor(destination, M::Camera_get_backgroundColor(source));
    if (M::Camera_get_clearFlags(source) == kClearSkybox)
    {
        M::Skybox* sky = M::Component_GetComponent<M::Skybox>(source);
        M::Skybox* mirrorSky = M::Component_GetComponent<M::Skybox>(destination);
        M::Material* material = M::Object_op_Implicit(sky) ? M::Skybox_get_material(sky) : nullptr;
        if (M::Object_op_Implicit(mirrorSky))
        {
            // Without a sky material on the source, the hidden camera's skybox is switched off, so
            // a sky copied in an earlier frame doesn't linger.
            if (M::Object_op_Implicit(material))
            {
                M::Behaviour_set_enabled(mirrorSky, true);
                M::Skybox_set_material(mirrorSky, material);
            }
            else
                M::Behaviour_set_enabled(mirrorSky, false);
        }
    }
    M::Camera_set_farClipPlane(destination, M::Camera_get_farClipPlane(source));
    M::Camera_set_nearClipPlane(destination, M::Camera_get_nearClipPlane(source));
    M::Camera_set_orthographic(destination, M::Camera_get_orthographic(source));
    M::Camera_set_fieldOfView(destination, M::Camera_get_fieldOfView(source));
    M::Camera_set_aspect(destination, M::Camera_get_aspect(source));
    M::Camera_set_orthographicSize(destination, M::Camera_get_orthographicSize(source));
}

// Builds the matrix that mirrors a point at the plane p, whose x, y, z are the normal and whose w
// is the negated distance from the origin along it. The normal must have length 1, or the result
// is also scaled. For the plane y = 2, p is (0, 1, 0, -2), which gives m11 = -1 and m13 = 4, so a
// point at y = 5 lands at -5 + 4 = -1.
M::Matrix4x4 ReflectiveWater_ReflectionMatrix(M::Vector4 p)
{
    M::Matrix4x4 m{};
    m.m00 = 1 - 2 * p.x * p.x;
    m.m01 = -2 * p.x * p.y;
    m.m02 = -2 * p.x * p.z;
    m.m03 = -2 * p.x * p.w;
    m.m10 = -2 * p.y * p.x;
    m.m11 = 1 - 2 * p.y * p.y;
    m.m12 = -2 * p.y * p.z;
    m.m13 = -2 * p.y * p.w;
    m.m20 = -2 * p.z * p.x;
    m.m21 = -2 * p.z * p.y;
    m.m22 = 1 - 2 * p.z * p.z;
    m.m23 = -2 * p.z * p.w;
    m.m33 = 1;
    return m;
}

// Gives the plane as normal and distance in the camera's space, after moving the point by offset
// along the normal. The side is 1 to keep what the normal faces and -1 to keep what lies behind
// it. With the moved point at (0, -3, 0) and the normal (0, 1, 0) in camera space, side 1 gives
// (0, 1, 0, 3) and side -1 gives (0, -1, 0, -3).
M::Vector4 ReflectiveWater_ClipPlaneInCameraSpace(M::Camera* camera, M::Vector3 point, M::Vector3 normal, float side,
                                                  float offset)
{
    const M::Vector3 onPlane = M::Vector3_op_Addition(point, M::Vector3_op_Multiply(normal, offset));
    M::Matrix4x4 worldToCamera = M::Camera_get_worldToCameraMatrix(camera);
    const M::Vector3 cp = M::Matrix4x4_MultiplyPoint(&worldToCamera, onPlane);
    const M::Vector3 cn =
        M::Vector3_op_Multiply(M::Vector3_Normalize(M::Matrix4x4_MultiplyVector(&worldToCamera, normal)), side);
    return M::Vector4{cn.x, cn.y, cn.z, -M::Vector3_Dot(cp, cn)};
}

// The returns at the top all come before renderingWater is set. From there on the function runs to
// its end, where the flag is cleared and the light count restored; a new return in between would
// have to do both.
void ReflectiveWater_OnWillRenderObject(ReflectiveWater* self)
{
    if (!M::Behaviour_get_enabled(self))
        return;
    M::Renderer* renderer = nullptr;
    M::Material* material = SharedMaterial(self, &renderer);
    if (!material || !M::Renderer_get_enabled(renderer))
        return;
    M::Camera* current = M::Camera_get_current();
    if (!M::Object_op_Implicit(current))
        return;
    ReflectiveWaterStatics* statics = ReflectiveWater_Statics();
    // Rendering a hidden camera can bring this callback up again for a water surface in its view;
    // the flag ends such a nested call at once.
    if (statics->renderingWater)
        return;
    statics->renderingWater = true;

    // Checked on every render, so a changed material or mode tag takes effect without a restart.
    self->supportedMode = ReflectiveWater_DetectSupport(self);
    const WaterRenderMode mode = ReflectiveWater_EffectiveMode(self);
    M::Camera* mirror = nullptr;
    M::Camera* seeThrough = nullptr;
    ReflectiveWater_EnsureCamerasAndTextures(self, current, &mirror, &seeThrough);

    M::Transform* own = M::Component_get_transform(self);
    const M::Vector3 pos = M::Transform_get_position(own);
    const M::Vector3 normal = M::Transform_get_up(own);
    // Read before it is lowered, because the same value is put back after both renders.
    const int32_t pixelLights = M::QualitySettings_get_pixelLightCount();
    if (self->dropPixelLights)
        M::QualitySettings_set_pixelLightCount(0);
    ReflectiveWater_CopyCameraSettings(current, mirror);
    ReflectiveWater_CopyCameraSettings(current, seeThrough);

    M::Transform* currentTransform = M::Component_get_transform(current);
    if (mode >= WaterRenderMode::Reflect)
    {
        // The offset lifts the mirror plane along the normal. For level water at y = 2 with offset
        // 0.07, w is -2.07, and a camera at y = 5 is mirrored to 4.14 - 5 = -0.86.
        const M::Vector4 plane{normal.x, normal.y, normal.z, -M::Vector3_Dot(normal, pos) - self->planeOffset};
        M::Matrix4x4 reflection = ReflectiveWater_ReflectionMatrix(plane);
        const M::Vector3 oldPosition = M::Transform_get_position(currentTransform);
        const M::Vector3 newPosition = M::Matrix4x4_MultiplyPoint(&reflection, oldPosition);
        // The reflection stands on the right and so acts on world points first; the viewing
        // camera's own view then applies to the mirrored world.
        M::Camera_set_worldToCameraMatrix(
            mirror, M::Matrix4x4_op_Multiply(M::Camera_get_worldToCameraMatrix(current), reflection));
        // Reads the mirror's view matrix, so it must follow the line that sets it. Side 1 cuts
        // away what lies below the surface, which would otherwise show up in the reflection.
        const M::Vector4 clip = ReflectiveWater_ClipPlaneInCameraSpace(mirror, pos, normal, 1.0f, self->planeOffset);
        M::Camera_set_projectionMatrix(mirror, M::Camera_CalculateObliqueMatrix(current, clip));
        M::Camera_set_cullingMask(mirror, ~kWaterLayerBit & M::LayerMask_op_Implicit(self->mirrorLayers));
        M::Camera_set_targetTexture(mirror, self->mirrorTexture);
        // A reflection reverses the winding of triangles, so front and back faces trade places.
        // Culling is flipped from its current state rather than set to true, and that state is put
        // back after the render.
        const bool invert = M::GL_get_invertCulling();
        M::GL_set_invertCulling(!invert);
        M::Transform* mirrorTransform = M::Component_get_transform(mirror);
        M::Transform_set_position(mirrorTransform, newPosition);
        const M::Vector3 angles = M::Transform_get_eulerAngles(currentTransform);
        M::Transform_set_eulerAngles(mirrorTransform, M::Vector3{-angles.x, angles.y, angles.z});
        M::Camera_Render(mirror);
        M::Transform_set_position(mirrorTransform, oldPosition);
        M::GL_set_invertCulling(invert);
        // Bound again after each render, so the material also picks up a texture that was remade
        // for a new size.
        M::Material_SetTexture(material, s_MirrorTexture.Get(), self->mirrorTexture);
    }
    if (mode == WaterRenderMode::ReflectRefract)
    {
        // The see-through view needs no mirroring: it uses the viewing camera's own matrix and
        // pose, and its culling stays as it is. Only the near plane differs.
        M::Camera_set_worldToCameraMatrix(seeThrough, M::Camera_get_worldToCameraMatrix(current));
        // Side -1 turns the plane around, so this view keeps what lies below the surface.
        const M::Vector4 clip =
            ReflectiveWater_ClipPlaneInCameraSpace(seeThrough, pos, normal, -1.0f, self->planeOffset);
        M::Camera_set_projectionMatrix(seeThrough, M::Camera_CalculateObliqueMatrix(current, clip));
        M::Camera_set_cullingMask(seeThrough, ~kWaterLayerBit & M::LayerMask_op_Implicit(self->seeThroughLayers));
        M::Camera_set_targetTexture(seeThrough, self->seeThroughTexture);
        M::Transform* seeThroughTransform = M::Component_get_transform(seeThrough);
        M::Transform_set_position(seeThroughTransform, M::Transform_get_position(currentTransform));
        M::Transform_set_rotation(seeThroughTransform, M::Transform_get_rotation(currentTransform));
        M::Camera_Render(seeThrough);
        M::Material_SetTexture(material, s_SeeThroughTexture.Get(), self->seeThroughTexture);
    }
    // Restored only after both renders, so that each of them runs with the lowered light count.
    if (self->dropPixelLights)
        M::QualitySettings_set_pixelLightCount(pixelLights);
    SetModeKeywords(mode);
    statics->renderingWater = false;
}

// Takes away the nearest whole number, so the result lies between -0.5 and 0.5: a product of 3 at
// t = 0.9 gives 2.7 and returns about -0.3. The multiplication is done in double, since a float
// would lose the fraction as the time grows.
float ReflectiveWater_WaveOffset(float product, double t)
{
    return float(std::remainder(double(product) * t, 1.0));
}

// Needs no camera and runs apart from the rendering; an object without a renderer or material is
// skipped.
void ReflectiveWater_Update(ReflectiveWater* self)
{
    M::Material* material = SharedMaterial(self);
    if (!material)
        return;
    const M::Vector4 speed = M::Material_GetVector(material, s_WaveSpeed.Get());
    const float s = M::Material_GetFloat(material, s_WaveScale.Get());
    // Two wave layers share one scale: x and y use it in full, z and w at 0.4 and 0.45 of it. A
    // scale of 0.1 gives (0.1, 0.1, 0.04, 0.045).
    const M::Vector4 scale4{s, s, s * 0.4f, s * 0.45f};
    // One unit of t lasts 20 seconds, so a speed of 10 at scale 0.1 moves the offset by one whole
    // unit in that time.
    const double t = double(M::Time_get_timeSinceLevelLoad()) / 20.0;
    const M::Vector4 offset{ReflectiveWater_WaveOffset(speed.x * scale4.x, t),
                            ReflectiveWater_WaveOffset(speed.y * scale4.y, t),
                            ReflectiveWater_WaveOffset(speed.z * scale4.z, t),
                            ReflectiveWater_WaveOffset(speed.w * scale4.w, t)};
    M::Material_SetVector(material, s_WaveOffset.Get(), offset);
    M::Material_SetVector(material, s_WaveScale4.Get(), scale4);
}

// Frees all that the renders created. The pointers are set to null so that
// EnsureCamerasAndTextures makes new textures once the water is enabled again, even though the
// remembered sizes still match.
void ReflectiveWater_OnDisable(ReflectiveWater* self)
{
    if (self->mirrorTexture)
    {
        M::Object_DestroyImmediate(self->mirrorTexture);
        self->mirrorTexture = nullptr;
    }
    if (self->seeThroughTexture)
    {
        M::Object_DestroyImmediate(self->seeThroughTexture);
        self->seeThroughTexture = nullptr;
    }
    DestroyCameraObjects(self->mirrorCameras);
    DestroyCameraObjects(self->seeThroughCameras);
}

void DeclareReflectiveWater(QuarnImage* image)
{
    for (QuarnStringLiteral* s : {&s_ModeTag, &s_ModeReflectRefract, &s_ModeReflect, &s_MirrorTexture,
                                  &s_SeeThroughTexture, &s_KeywordBasic, &s_KeywordReflect, &s_KeywordRefract,
                                  &s_WaveSpeed, &s_WaveScale, &s_WaveOffset, &s_WaveScale4})
        s->Declare();
    // The enum is declared ahead of the class, whose requestedMode and supportedMode fields have
    // this type.
    QuarnDeclareEnum<WaterRenderMode>(image, "", "WaterRenderMode");
    // The two map fields are registered by offset with this explicit type, because a plain
    // QuarnDictionary pointer doesn't tell the key and value classes.
    const QuarnTypeRef cameraMap = QuarnTypeRefOfClass(CameraMapClass());
    QuarnDeclareClass<ReflectiveWater>(image, "", "ReflectiveWater")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("requestedMode", &ReflectiveWater::requestedMode)
        .Field("dropPixelLights", &ReflectiveWater::dropPixelLights)
        .Field("targetSize", &ReflectiveWater::targetSize)
        .Field("planeOffset", &ReflectiveWater::planeOffset)
        .Field("mirrorLayers", &ReflectiveWater::mirrorLayers)
        .Field("seeThroughLayers", &ReflectiveWater::seeThroughLayers)
        .Field("mirrorCameras", QUARN_OFFSETOF(ReflectiveWater, mirrorCameras), cameraMap, kQuarnFieldPrivate)
        .Field("seeThroughCameras", QUARN_OFFSETOF(ReflectiveWater, seeThroughCameras), cameraMap,
               kQuarnFieldPrivate)
        .Field("mirrorTexture", &ReflectiveWater::mirrorTexture, kQuarnFieldPrivate)
        .Field("seeThroughTexture", &ReflectiveWater::seeThroughTexture, kQuarnFieldPrivate)
        .Field("supportedMode", &ReflectiveWater::supportedMode, kQuarnFieldPrivate)
        .Field("mirrorTextureSize", &ReflectiveWater::mirrorTextureSize, kQuarnFieldPrivate)
        .Field("seeThroughTextureSize", &ReflectiveWater::seeThroughTextureSize, kQuarnFieldPrivate)
        .StaticField("renderingWater", &ReflectiveWaterStatics::renderingWater, kQuarnFieldPrivate)
        .Method(".ctor", &ReflectiveWater_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("OnWillRenderObject", &ReflectiveWater_OnWillRenderObject)
        .Method("Update", &ReflectiveWater_Update, kQuarnMethodPrivate)
        .Method("OnDisable", &ReflectiveWater_OnDisable);
}
} // namespace Game
