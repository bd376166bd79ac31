#pragma once
// The shader values no material sets (matrices, lights, fog, time, shadows, probes): fixed
// names, one slot each in the value block every device keeps. Property IDs of built-ins
// carry their kind in the top two bits (01 vector, 10 matrix, 11 texture).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

enum
{
    kBuiltinPerDrawMatrixCount = 6,
    kBuiltinMatrixParamCount = 17,
    kBuiltinVectorParamCount = 118,
    kBuiltinTextureParamCount = 24,
};

enum BuiltinPerDrawMatrix
{
    kShaderMatMVP = 0,
    kShaderMatMV,
    kShaderMatObject2World,
    kShaderMatWorld2Object,
    kShaderMatTransMV,
    kShaderMatInvTransMV,
};

enum BuiltinMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatWorldToCamera = 3,
    kShaderMatCameraToWorld = 4,
    kShaderMatWorldToShadow = 5,
    kShaderMatLightmapMatrix = 9,
    kShaderMatGUIClipTexture = 13,
    kShaderMatCameraProjection = 15,
    kShaderMatCameraInvProjection = 16,
};

enum BuiltinVectorParam
{
    kShaderVecLight0Diffuse = 0,
    kShaderVecLight0Position = 8,
    kShaderVecLight0SpotDirection = 16,
    kShaderVecLight0Atten = 24,
    kShaderVecLightModelAmbient = 33,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecLightColor0 = 35,
    kShaderVecWorldSpaceCameraPos = 36,
    kShaderVecProjectionParams = 38,
    kShaderVecScreenParams = 39,
    kShaderVecZBufferParams = 40,
    kShaderVecOrthoParams = 41,
    kShaderVecLODFade = 60,
    kShaderVecSHAr = 63, ///< then SHAg, SHAb, SHBr, SHBg, SHBb, SHC
    kShaderVecTime = 70,
    kShaderVecFogStart = 79,
    kShaderVecFogEnd = 80,
    kShaderVecFogDensity = 81,
    kShaderVecFogColor = 82,
    kShaderVecFogParams = 83,
    kShaderVecAmbientSky = 94,
    kShaderVecAmbientEquator = 95,
    kShaderVecAmbientGround = 96,
};

enum BuiltinParamKindBits : uint32_t
{
    kBuiltinKindShift = 30,
    kBuiltinKindVector = 1u << 30,
    kBuiltinKindMatrix = 2u << 30,
    kBuiltinKindTexture = 3u << 30,
    kBuiltinKindMask = 3u << 30,
    kBuiltinIndexMask = (1u << 30) - 1,
};

/// A texture value as a property sheet stores it.
struct BuiltinTextureValue
{
    TextureID texID;
    int32_t assignedDimension = kTexDimNone;
    int32_t requiredDimension = kTexDimDeprecated;
    int32_t index = -1;
};
static_assert(sizeof(BuiltinTextureValue) == 16);

/// Where a GPU program reads one per-draw matrix (12 bytes; location -1 when unused).
struct BuiltinMatrixParamSlot
{
    int32_t location = -1;
    uint16_t rows = 0;
    uint16_t cols = 0;
    uint32_t constantBufferInfo = 0; ///< name ID in the low 16 bits, bind index in the high 16
};
static_assert(sizeof(BuiltinMatrixParamSlot) == 12);

/// The value block: vectors, then matrices, then textures, each indexed by its table.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues() { Reset(); }
    /// Vectors and matrices zero, light positions (1, 0, 0, 0), textures empty.
    void Reset();

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& v) { m_Vectors[index] = v; }

    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& m) { m_Matrices[index] = m; }

    const BuiltinTextureValue& GetTextureParam(int index) const { return m_Textures[index]; }
    BuiltinTextureValue& GetWritableTextureParam(int index) { return m_Textures[index]; }

private:
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    BuiltinTextureValue m_Textures[kBuiltinTextureParamCount];
};

const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinTextureParamName(int index);

/// Builds the four sorted lookup lists (names, then aliases); a second call does nothing.
void InitBuiltinParamNameLookup();
void CleanupBuiltinParamNameLookup();

bool FindBuiltinPerDrawMatrix(const char* name, int& index);
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTextureParam(const char* name, int& index);

/// Fills the named per-draw matrix's slot of a program layout; false for other names.
bool SetBuiltinPerDrawMatrixSlot(BuiltinMatrixParamSlot* slots, const char* name, int location, int rows, int cols,
                                 uint32_t constantBufferInfo);

/// Changes clip depth from -w..w to 0..w, unless the device uses OpenGL clip space; with
/// invertY the Y row is negated first.
void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLClipSpace, bool invertY);
/// (fade, fade quantised to sixteenths and at most 15/16, 0, 0)
Vector4f CalculateLODFadeVector(float fade);
