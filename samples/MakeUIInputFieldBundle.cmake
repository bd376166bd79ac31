# The sample bundle whose level0 holds the main camera, an event system with the touch input
# module, and a screen-space overlay canvas with a graphic raycaster over "Field": a dark grey
# 300 x 40 SolidQuadGraphic at the screen's centre with a single-line InputField limited to 12
# units and an InputFieldProbe, over "Label", a white 20-point Text in the built-in font in a
# 280 x 30 rect, which the field writes. Written from the sample description with the
# sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

add_sample_scripts("SolidQuadGraphic;solid_quad;12500;SampleScripts.dll" "RectPlacement;rect_placement;12501;SampleScripts.dll"
        "EventSystem;event_system;12502;OrvexEngine.UI.dll" "TouchInputModule;touch_module;12503;OrvexEngine.UI.dll"
        "GraphicRaycaster;raycaster;12504;OrvexEngine.UI.dll" "InputField;input_field;12505;OrvexEngine.UI.dll"
        "Text;text;12506;OrvexEngine.UI.dll" "InputFieldProbe;probe;12507;SampleScripts.dll")

sample_ui_object(_field 12 field canvas "&label_transform" 300 40 0 0
                 "&field_renderer, &field_graphic, &field_component, &field_probe")
sample_ui_object(_label 13 label field "" 280 30 0 0 "&label_renderer, &label_text")

# level0 in place of the sample's: the main camera, the event system and the overlay canvas
# (render mode 0), which covers the screen with its children placed from its centre.
sample_event_canvas(_canvas "&field_transform")
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}${_canvas}${_field}object 212 CanvasRenderer field_renderer
    m_GameObject = &field
object 312 MonoBehaviour field_graphic
    m_GameObject = &field
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = 0.2
    m_Color.g = 0.2
    m_Color.b = 0.2
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
object 412 MonoBehaviour field_component
    m_GameObject = &field
    m_Enabled = 1
    m_Script = &input_field_script
    m_Navigation.m_Mode = 0
    m_Interactable = 1
    m_Transition = 0
    m_TextComponent = &label_text
    m_LineType = 0
    m_CharacterLimit = 12
object 612 MonoBehaviour field_probe
    m_GameObject = &field
    m_Enabled = 1
    m_Script = &probe_script
${_label}object 213 CanvasRenderer label_renderer
    m_GameObject = &label
object 313 MonoBehaviour label_text
    m_GameObject = &label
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
    m_FontData.m_RichText = 0
    m_FontData.m_LineSpacing = 1
    m_FontData.m_Alignment = 3
")
write_sample_bundle("${_description}")
