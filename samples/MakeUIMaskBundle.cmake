# The sample bundle whose level0 holds the main camera and a screen-space overlay canvas with
# two masks side by side: "Mask", a 200 x 100 Mask over a white SolidQuadGraphic 150 pixels
# left of the screen's centre, whose child "Green" is a green 400 x 400 SolidQuadGraphic, and
# "RectMask", a 100 x 100 RectMask2D 150 pixels right of the centre over "Red", a red
# 300 x 300 SolidQuadGraphic. Each child shows only inside its mask. Written from the sample
# description with the sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]" "&control_lamp_script, &solid_quad_script, &rect_placement_script, &mask_script, &rect_mask_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript solid_quad_script
    m_Name = SolidQuadGraphic
    m_ClassName = SolidQuadGraphic
    m_AssemblyName = SampleScripts.dll
object 45 MonoScript rect_placement_script
    m_Name = RectPlacement
    m_ClassName = RectPlacement
    m_AssemblyName = SampleScripts.dll
object 43 MonoScript mask_script
    m_Name = Mask
    m_ClassName = Mask
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 44 MonoScript rect_mask_script
    m_Name = RectMask2D
    m_ClassName = RectMask2D
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 41 MonoScript slide_probe_script
")

# A SolidQuadGraphic in the colour, with its canvas renderer, on the named object.
function(solid_quad _var _id _name _r _g _b)
    set(${_var} "object 2${_id} CanvasRenderer ${_name}_renderer
    m_GameObject = &${_name}
object 3${_id} MonoBehaviour ${_name}_graphic
    m_GameObject = &${_name}
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = ${_r}
    m_Color.g = ${_g}
    m_Color.b = ${_b}
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
" PARENT_SCOPE)
endfunction()

sample_ui_object(_mask 7 mask canvas &green_transform 200 100 -150 0 "&mask_renderer, &mask_graphic, &mask_component")
solid_quad(_mask_quad 7 mask 1 1 1)
sample_ui_object(_green 8 green mask "" 400 400 0 0 "&green_renderer, &green_graphic")
solid_quad(_green_quad 8 green 0 1 0)
sample_ui_object(_rect_mask 9 rect_mask canvas &red_transform 100 100 150 0 "&rect_mask_component")
sample_ui_object(_red 6 red rect_mask "" 300 300 0 0 "&red_renderer, &red_graphic")
solid_quad(_red_quad 6 red 1 0 0)

# level0 in place of the sample's: the main camera and the overlay canvas (render mode 0),
# which covers the screen with its children placed from its centre.
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 4 GameObject canvas
    m_Name = Canvas
    m_Layer = 5
    m_IsActive = true
    m_Component = [&canvas_transform, &overlay_canvas]
object 5 RectTransform canvas_transform
    m_GameObject = &canvas
    m_Children = [&mask_transform, &rect_mask_transform]
object 99 Canvas overlay_canvas
    m_GameObject = &canvas
    m_Enabled = 1
    m_RenderMode = 0
    m_PixelPerfect = true
${_mask}${_mask_quad}object 47 MonoBehaviour mask_component
    m_GameObject = &mask
    m_Enabled = 1
    m_Script = &mask_script
    m_ShowMaskGraphic = 1
${_green}${_green_quad}${_rect_mask}object 49 MonoBehaviour rect_mask_component
    m_GameObject = &rect_mask
    m_Enabled = 1
    m_Script = &rect_mask_script
${_red}${_red_quad}")
write_sample_bundle("${_description}")
