# The sample bundle whose level0 holds the main camera, an event system with the touch input
# module, and a screen-space overlay canvas with a graphic raycaster over "Scroll": a 200 x 200
# vertical, elastic ScrollRect at the screen's centre whose "Content" (200 x 600, its top at the
# view's top, so its anchored y rests at -200) is a vertical layout group of ten 200 x 60
# SolidQuadGraphic items, red and blue in turn, with a ScrollProbe logging its anchored y each
# frame, and "Bar", a vertical AutoHide Scrollbar right of the view with a white handle.
# Written from the sample description with the sample-data tool, beside the metadata file of
# the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

add_sample_scripts("SolidQuadGraphic;solid_quad;942;SampleScripts.dll" "RectPlacement;rect_placement;943;SampleScripts.dll"
        "EventSystem;event_system;944;OrvexEngine.UI.dll" "TouchInputModule;touch_module;945;OrvexEngine.UI.dll"
        "GraphicRaycaster;raycaster;946;OrvexEngine.UI.dll" "ScrollRect;scroll_rect;947;OrvexEngine.UI.dll"
        "Scrollbar;scrollbar;948;OrvexEngine.UI.dll" "VerticalLayoutGroup;vertical_group;949;OrvexEngine.UI.dll"
        "LayoutElement;layout_element;950;OrvexEngine.UI.dll" "ScrollProbe;probe;951;SampleScripts.dll")

# A quad of the colour with its canvas renderer, graphic and (for items) a layout element.
function(scroll_quad _var _id _name _r _g _b)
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
    m_PreferredWidth = 200
    m_PreferredHeight = 60
    m_FlexibleWidth = -1
    m_FlexibleHeight = -1
" PARENT_SCOPE)
endfunction()

set(_items "")
set(_item_transforms "")
foreach(_i RANGE 0 9)
    math(EXPR _id "20 + ${_i}")
    math(EXPR _odd "${_i} % 2")
    if(_odd)
        set(_rgb 0 0 1)
    else()
        set(_rgb 1 0 0)
    endif()
    sample_ui_object(_object ${_id} item${_i} content "" 200 60 0 0
                     "&item${_i}_renderer, &item${_i}_graphic, &item${_i}_element")
    scroll_quad(_quad ${_id} item${_i} ${_rgb})
    string(APPEND _items "${_object}${_quad}")
    if(_i GREATER 0)
        string(APPEND _item_transforms ", ")
    endif()
    string(APPEND _item_transforms "&item${_i}_transform")
endforeach()
sample_ui_object(_scroll 12 scroll canvas "&content_transform, &bar_transform" 200 200 0 0 "&scroll_component")
sample_ui_object(_content 14 content scroll "${_item_transforms}" 200 600 0 -200 "&content_group, &content_probe")
sample_ui_object(_bar 17 bar scroll "&handle_transform" 20 200 110 0 "&bar_component")
sample_ui_object(_handle 19 handle bar "" 0 0 0 0 "&handle_renderer, &handle_graphic")

sample_event_canvas(_canvas "&scroll_transform")
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}${_canvas}${_scroll}object 13 MonoBehaviour scroll_component
    m_GameObject = &scroll
    m_Enabled = 1
    m_Script = &scroll_rect_script
    m_Content = &content_transform
    m_Horizontal = 0
    m_Vertical = 1
    m_MovementType = 1
    m_Elasticity = 0.1
    m_Inertia = 1
    m_DecelerationRate = 0.135
    m_ScrollSensitivity = 1
    m_VerticalScrollbar = &bar_component
    m_VerticalScrollbarVisibility = 1
${_content}object 15 MonoBehaviour content_group
    m_GameObject = &content
    m_Enabled = 1
    m_Script = &vertical_group_script
    m_ChildAlignment = 0
    m_Spacing = 0
    m_ExpandChildWidth = 0
    m_ExpandChildHeight = 0
object 16 MonoBehaviour content_probe
    m_GameObject = &content
    m_Enabled = 1
    m_Script = &probe_script
${_items}${_bar}object 18 MonoBehaviour bar_component
    m_GameObject = &bar
    m_Enabled = 1
    m_Script = &scrollbar_script
    m_Navigation.m_Mode = 0
    m_Interactable = 1
    m_Transition = 0
    m_HandleRect = &handle_transform
    m_Direction = 2
    m_Value = 1
    m_Size = 0.2
    m_NumberOfSteps = 0
${_handle}object 219 CanvasRenderer handle_renderer
    m_GameObject = &handle
object 319 MonoBehaviour handle_graphic
    m_GameObject = &handle
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = 1
    m_Color.g = 1
    m_Color.b = 1
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
")
write_sample_bundle("${_description}")
