/*
 * Fills the billboard vectors and keyword from a view matrix, and offers a scope that puts the
 * earlier state back. Set goes through SetBillboardCameraParams and marks the scope as modified;
 * the destructor acts on that mark. The keyword index is shared by both and looked up once.
 */
#include "Runtime/GfxDevice/BillboardParams.h"

#include <cmath>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
// Negative means not looked up yet.
ShaderKeyword g_FaceCameraPositionKeyword = -1;

void InitBillboardKeyword(void*)
{
    g_FaceCameraPositionKeyword = GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS");
}

InitCleanupRegistrar s_BillboardKeywordRegistrar(&InitBillboardKeyword, nullptr, 1);
} // namespace

ShaderKeyword GetBillboardFaceCameraPositionKeyword()
{
    // Covers callers that run before the registered start-up function has.
    if (g_FaceCameraPositionKeyword < 0)
        InitBillboardKeyword(nullptr);
    return g_FaceCameraPositionKeyword;
}

void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
                              const Matrix4x4f& v, const Vector3f& cameraPosition)
{
    const ShaderKeyword keyword = GetBillboardFaceCameraPositionKeyword();
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);

    // The depth axis crossed with up; a camera looking straight up or down has no such
    // axis and takes its own horizontal axis as it stands.
    float tx = -v[10], ty = 0.0f, tz = v[2];
    // For an identity view v[10] is 1 and v[2] is 0, giving tangent (-1, 0, 0), normal (0, 0, 1)
    // and an angle of pi/2.
    const float lengthSquared = tx * tx + tz * tz;
    if (lengthSquared > 1e-6f)
    {
        const float length = std::sqrt(lengthSquared);
        tx /= length;
        tz /= length;
    }
    else
    {
        tx = v[0];
        ty = v[4];
        tz = v[8];
    }
    // The fallback axis may have a vertical part, so its ground-plane length need not be 1 and is
    // measured again.
    const float nLength = std::sqrt(tz * tz + tx * tx);
    const float nx = tz / nLength, nz = -tx / nLength;
    float angle = std::atan2(-tx, tz);
    // atan2 returns -pi to pi; negative results move up a full turn, so -pi/2 becomes 3pi/2.
    if (angle < 0.0f)
        angle += 6.2831855f;
    values.SetVectorParam(kShaderVecBillboardTangent, Vector4f(tx, ty, tz, 0.0f));
    values.SetVectorParam(kShaderVecBillboardNormal, Vector4f(nx, 0.0f, nz, 0.0f));
    values.SetVectorParam(kShaderVecBillboardCameraParams,
                          Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
}

BillboardScope::BillboardScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    : m_Keywords(keywords), m_Values(values), m_Tangent(values.GetVectorParam(kShaderVecBillboardTangent)),
      m_Normal(values.GetVectorParam(kShaderVecBillboardNormal)),
      m_CameraParams(values.GetVectorParam(kShaderVecBillboardCameraParams)),
      m_KeywordEnabled(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()))
{
}

BillboardScope::~BillboardScope()
{
    // Without a Set there is nothing of this scope's to undo, and changes others made meanwhile
    // survive.
    if (!m_Modified)
        return;
    if (m_KeywordEnabled)
        m_Keywords.Enable(GetBillboardFaceCameraPositionKeyword());
    else
        m_Keywords.Disable(GetBillboardFaceCameraPositionKeyword());
    m_Values.SetVectorParam(kShaderVecBillboardTangent, m_Tangent);
    m_Values.SetVectorParam(kShaderVecBillboardNormal, m_Normal);
    m_Values.SetVectorParam(kShaderVecBillboardCameraParams, m_CameraParams);
}

// May be called repeatedly: the saved state dates from construction, so the destructor still
// returns to that.
void BillboardScope::Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    SetBillboardCameraParams(m_Keywords, m_Values, faceCameraPosition, viewMatrix, cameraPosition);
    m_Modified = true;
}
