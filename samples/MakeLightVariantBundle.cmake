# The sample bundle with changes to level0's lighting, for the lit-picture comparisons. EDITS
# names them, joined by "+": "red-off" and "blue-off" disable that point light, "vertex-lights" sets the
# quality level's pixel light count to 0, so point lights become vertex lights; "black-ambient" makes
# the render settings' flat ambient black; "no-shadows" turns the sun's shadows off,
# "screen-space-shadows" collects them in screen space over two cascades; "legacy-deferred" sets
# the main camera's rendering path to 2.
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
file(READ ${DESCRIPTION} _description)

function(replace_once from to)
    string(FIND "${_description}" "${from}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the description lacks: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" _edited "${_description}")
    set(_description "${_edited}" PARENT_SCOPE)
endfunction()

string(REPLACE "+" ";" _edits "${EDITS}")
foreach(_edit IN LISTS _edits)
    if(_edit STREQUAL "red-off" OR _edit STREQUAL "blue-off")
        string(REPLACE "-off" "" _lamp ${_edit})
        replace_once("m_GameObject = &${_lamp}_lamp\n    m_Enabled = 1\n" "m_GameObject = &${_lamp}_lamp\n    m_Enabled = 0\n")
    elseif(_edit STREQUAL "vertex-lights")
        replace_once("pixelLightCount = 4\n" "pixelLightCount = 0\n")
    elseif(_edit STREQUAL "black-ambient")
        replace_once("m_AmbientMode = 3\n    m_AmbientSkyColor.r = 0.2\n    m_AmbientSkyColor.g = 0.2\n    m_AmbientSkyColor.b = 0.2\n"
                     "m_AmbientMode = 3\n    m_AmbientSkyColor.r = 0\n    m_AmbientSkyColor.g = 0\n    m_AmbientSkyColor.b = 0\n")
    elseif(_edit STREQUAL "no-shadows")
        replace_once("    m_Shadows.m_Type = 1\n" "    m_Shadows.m_Type = 0\n")
    elseif(_edit STREQUAL "screen-space-shadows")
        replace_once("object 7 GraphicsSettings\n" "object 7 GraphicsSettings\n    m_ShaderSettings.useScreenSpaceShadows = 1\n")
        replace_once("    m_QualitySettings[5].shadows = 1\n"
                     "    m_QualitySettings[5].shadows = 1\n    m_QualitySettings[5].shadowCascades = 2\n")
    elseif(_edit STREQUAL "legacy-deferred")
        replace_once("far clip plane = 100\n    field of view = 60\n    orthographic = false\n    m_Depth = 0\n"
                     "far clip plane = 100\n    field of view = 60\n    orthographic = false\n    m_Depth = 0\n    m_RenderingPath = 2\n")
    else()
        message(FATAL_ERROR "unknown edit ${_edit}")
    endif()
endforeach()
write_sample_bundle("${_description}")
