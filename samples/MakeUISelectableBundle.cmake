# The sample bundle whose level0 holds the main camera, an event system with the touch input
# module, and a screen-space overlay canvas with a graphic raycaster over "Selectable": a
# white 200 x 100 SolidQuadGraphic at the screen's centre with a Selectable, whose colour
# tint shows its state, and a SelectableProbe that logs the stored state at each event. The
# selectable is not navigable, so a press does not select it and the release leaves it
# Normal. Written from the sample description with the sample-data tool, beside the
# metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

add_sample_scripts("SolidQuadGraphic;solid_quad;42;SampleScripts.dll" "RectPlacement;rect_placement;43;SampleScripts.dll"
        "EventSystem;event_system;44;OrvexEngine.UI.dll" "TouchInputModule;touch_module;45;OrvexEngine.UI.dll"
        "GraphicRaycaster;raycaster;46;OrvexEngine.UI.dll" "Selectable;selectable;47;OrvexEngine.UI.dll"
        "SelectableProbe;probe;48;SampleScripts.dll")

# level0 in place of the sample's: the main camera, the event system and the overlay canvas
# (render mode 0), which covers the screen with its child placed from its centre by its
# RectPlacement script (rect transforms keep no layout in scene data).
sample_event_canvas(_canvas "&selectable_transform")
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}${_canvas}object 12 GameObject selectable
    m_Name = Selectable
    m_Layer = 5
    m_IsActive = true
    m_Component = [&selectable_transform, &selectable_placement, &selectable_renderer, &selectable_graphic, \
&selectable_component, &selectable_probe]
object 13 RectTransform selectable_transform
    m_GameObject = &selectable
    m_Father = &canvas_transform
object 14 MonoBehaviour selectable_placement
    m_GameObject = &selectable
    m_Enabled = 1
    m_Script = &rect_placement_script
    size.x = 200
    size.y = 100
object 15 CanvasRenderer selectable_renderer
    m_GameObject = &selectable
object 16 MonoBehaviour selectable_graphic
    m_GameObject = &selectable
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = 1
    m_Color.g = 1
    m_Color.b = 1
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
object 17 MonoBehaviour selectable_component
    m_GameObject = &selectable
    m_Enabled = 1
    m_Script = &selectable_script
    m_Navigation.m_Mode = 0
    m_Interactable = 1
    m_Transition = 1
object 18 MonoBehaviour selectable_probe
    m_GameObject = &selectable
    m_Enabled = 1
    m_Script = &probe_script
")
write_sample_bundle("${_description}")
