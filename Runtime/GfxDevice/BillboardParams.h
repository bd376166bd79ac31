#pragma once
// The built-in vectors billboard shaders turn their quads with: the camera's horizontal
// axis in the ground plane (tangent), the plane's normal, the camera position with the
// camera's angle about the up axis, and the keyword that makes quads face the camera
// position rather than the camera plane.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderKeywords.h"

enum
{
    kShaderVecBillboardNormal = 115,
    kShaderVecBillboardTangent = 116,
    kShaderVecBillboardCameraParams = 117,
};

/// The global index of "BILLBOARD_FACE_CAMERA_POS", taken at start-up.
ShaderKeyword GetBillboardFaceCameraPositionKeyword();

void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                              const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

/// Saves the three vectors and the keyword; restores them at its end only when Set was called.
class BillboardScope
{
public:
    BillboardScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    ~BillboardScope();
    BillboardScope(const BillboardScope&) = delete;
    BillboardScope& operator=(const BillboardScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Values;
    Vector4f m_Tangent;
    Vector4f m_Normal;
    Vector4f m_CameraParams;
    bool m_KeywordEnabled;
    bool m_Modified = false;
};
