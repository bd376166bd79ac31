# The sample bundle whose level0 holds the main camera and a screen-space overlay canvas with
# "Column", a 200 x 300 vertical layout group 100 pixels from the screen's left and 50 from
# its top (spacing 10, padding 10, top-left alignment, no force-expand), over three
# SolidQuadGraphic children in red, green and blue whose layout elements prefer 100 x 20,
# 100 x 40 and 100 x 60, and below it "Caption", a white 20-point Text "Build" in the
# built-in font in a 200 x 40 rect. Written from the sample description with the
# sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]" "&control_lamp_script, &solid_quad_script, &rect_placement_script, &vertical_group_script, &layout_element_script, &text_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript solid_quad_script
    m_Name = SolidQuadGraphic
    m_ClassName = SolidQuadGraphic
    m_AssemblyName = SampleScripts.dll
object 45 MonoScript rect_placement_script
    m_Name = RectPlacement
    m_ClassName = RectPlacement
    m_AssemblyName = SampleScripts.dll
object 43 MonoScript vertical_group_script
    m_Name = VerticalLayoutGroup
    m_ClassName = VerticalLayoutGroup
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 44 MonoScript layout_element_script
    m_Name = LayoutElement
    m_ClassName = LayoutElement
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 46 MonoScript text_script
    m_Name = Text
    m_ClassName = Text
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 41 MonoScript slide_probe_script
")

# A group child: a SolidQuadGraphic in the colour with a layout element preferring the size.
function(layout_quad _var _id _name _r _g _b _width _height)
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
object 6${_id} MonoBehaviour ${_name}_element
    m_GameObject = &${_name}
    m_Enabled = 1
    m_Script = &layout_element_script
    m_MinWidth = -1
    m_MinHeight = -1
    m_PreferredWidth = ${_width}
    m_PreferredHeight = ${_height}
    m_FlexibleWidth = -1
    m_FlexibleHeight = -1
" PARENT_SCOPE)
endfunction()

# The column's centre lies 120 left of the screen's and 40 above it; the caption's 140 below.
sample_ui_object(_column 7 column canvas "&red_transform, &green_transform, &blue_transform" 200 300 -120 40
                 "&column_group")
sample_ui_object(_red 8 red column "" 100 20 0 0 "&red_renderer, &red_graphic, &red_element")
layout_quad(_red_quad 8 red 1 0 0 100 20)
sample_ui_object(_green 9 green column "" 100 40 0 0 "&green_renderer, &green_graphic, &green_element")
layout_quad(_green_quad 9 green 0 1 0 100 40)
sample_ui_object(_blue 6 blue column "" 100 60 0 0 "&blue_renderer, &blue_graphic, &blue_element")
layout_quad(_blue_quad 6 blue 0 0 1 100 60)
sample_ui_object(_caption 11 caption canvas "" 200 40 -120 -140 "&caption_renderer, &caption_text")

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
    m_Children = [&column_transform, &caption_transform]
object 99 Canvas overlay_canvas
    m_GameObject = &canvas
    m_Enabled = 1
    m_RenderMode = 0
    m_PixelPerfect = true
${_column}object 47 MonoBehaviour column_group
    m_GameObject = &column
    m_Enabled = 1
    m_Script = &vertical_group_script
    m_Padding.m_Left = 10
    m_Padding.m_Right = 10
    m_Padding.m_Top = 10
    m_Padding.m_Bottom = 10
    m_ChildAlignment = 0
    m_Spacing = 10
    m_ExpandChildWidth = 0
    m_ExpandChildHeight = 0
${_red}${_red_quad}${_green}${_green_quad}${_blue}${_blue_quad}${_caption}object 24 CanvasRenderer caption_renderer
    m_GameObject = &caption
object 34 MonoBehaviour caption_text
    m_GameObject = &caption
    m_Enabled = 1
    m_Script = &text_script
    m_Color.r = 1
    m_Color.g = 1
    m_Color.b = 1
    m_Color.a = 1
    m_RaycastTarget = 0
    m_Maskable = 1
    m_FontData.m_Font = &builtin_font
    m_FontData.m_FontSize = 20
    m_FontData.m_MinSize = 10
    m_FontData.m_MaxSize = 40
    m_FontData.m_RichText = 1
    m_FontData.m_LineSpacing = 1
    m_Text = Build
")
write_sample_bundle("${_description}")
