# The sample bundle with a second camera in level0: depth 1, culling mask 0, viewport
# (0.5, 0, 0.5, 0.5), clearing solid red. Written from the sample description with the
# sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
set(_camera "object 300 GameObject red_camera
    m_Name = Red Camera
    m_IsActive = true
    m_Component = [&red_camera_transform, &red_camera_camera]
object 301 Transform red_camera_transform
    m_GameObject = &red_camera
    m_LocalPosition.z = -5
object 302 Camera red_camera_camera
    m_GameObject = &red_camera
    m_Enabled = 1
    m_ClearFlags = 2
    m_BackGroundColor.r = 1
    m_BackGroundColor.g = 0
    m_BackGroundColor.b = 0
    m_BackGroundColor.a = 1
    m_NormalizedViewPortRect.x = 0.5
    m_NormalizedViewPortRect.y = 0
    m_NormalizedViewPortRect.width = 0.5
    m_NormalizedViewPortRect.height = 0.5
    m_CullingMask.m_Bits = 0
    m_Depth = 1

file sharedassets0.assets
")
string(FIND "${_description}" "\nfile sharedassets0.assets\n" _at)
if(_at LESS 0)
    message(FATAL_ERROR "the description has no sharedassets0.assets block")
endif()
string(REPLACE "\nfile sharedassets0.assets\n" "\n${_camera}" _description "${_description}")
include(${CMAKE_CURRENT_LIST_DIR}/WriteVariantBundle.cmake)
write_variant_bundle("${_description}")
