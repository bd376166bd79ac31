# The sample bundle whose level0 holds the main camera and a screen-space overlay canvas with
# two children: "Quad", whose CanvasQuad script builds a 200 x 100 quad and hands it to the
# child's CanvasRenderer, and "Label", whose CanvasLabel script lays out "HELLO" in the
# built-in font at 32 pixels from the top left of its 200 x 48 rectangle, 20 pixels in from
# the screen's top left corner. Written from the sample description with the sample-data
# tool, beside the metadata file of the sample bundle. Another child of the canvas is one
# more entry in canvas_transform's m_Children and its objects below.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]" "&control_lamp_script, &canvas_quad_script, &canvas_label_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript canvas_quad_script
    m_Name = CanvasQuad
    m_ClassName = CanvasQuad
    m_AssemblyName = SampleScripts.dll
object 43 MonoScript canvas_label_script
    m_Name = CanvasLabel
    m_ClassName = CanvasLabel
    m_AssemblyName = SampleScripts.dll
object 41 MonoScript slide_probe_script
")

# level0 in place of the sample's: the main camera and the pixel-perfect overlay canvas
# (render mode 0), which covers the screen with its children at its centre; the label's script
# moves its own rectangle.
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 4 GameObject canvas
    m_Name = Canvas
    m_Layer = 5
    m_IsActive = true
    m_Component = [&canvas_transform, &overlay_canvas]
object 5 RectTransform canvas_transform
    m_GameObject = &canvas
    m_Children = [&quad_transform, &label_transform]
object 6 Canvas overlay_canvas
    m_GameObject = &canvas
    m_Enabled = 1
    m_RenderMode = 0
    m_PixelPerfect = true
object 7 GameObject quad
    m_Name = Quad
    m_Layer = 5
    m_IsActive = true
    m_Component = [&quad_transform, &quad_renderer, &quad_script]
object 8 RectTransform quad_transform
    m_GameObject = &quad
    m_Father = &canvas_transform
object 9 CanvasRenderer quad_renderer
    m_GameObject = &quad
object 10 MonoBehaviour quad_script
    m_GameObject = &quad
    m_Enabled = 1
    m_Script = &canvas_quad_script
object 11 GameObject label
    m_Name = Label
    m_Layer = 5
    m_IsActive = true
    m_Component = [&label_transform, &label_renderer, &label_script]
object 12 RectTransform label_transform
    m_GameObject = &label
    m_Father = &canvas_transform
object 13 CanvasRenderer label_renderer
    m_GameObject = &label
object 14 MonoBehaviour label_script
    m_GameObject = &label
    m_Enabled = 1
    m_Script = &canvas_label_script
    font = &builtin_font
")
write_sample_bundle("${_description}")
