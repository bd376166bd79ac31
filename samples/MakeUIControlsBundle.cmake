# The sample bundle whose level0 holds the main camera, an event system with the touch input
# module, and a screen-space overlay canvas with a graphic raycaster over the value controls:
# toggles "A" (on) and "B" in "Group", a ToggleGroup that allows no switching off, each showing
# its state through a green 30 x 30 check mark, 150 above the centre; a whole-number Slider
# from 0 to 10 on "Track", a grey 200 x 20 quad at the centre, whose "Fill" is a blue Filled
# Image of the UI's white sprite (an image fills only with a sprite); "Picture", a 128 x 128 RawImage of the left half of the Gradient texture (drawn
# without filtering) with a black Outline, below to the right; and a ControlsProbe that logs
# the controls' values. Written from the sample description with the sample-data tool, beside
# the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

add_sample_scripts("SolidQuadGraphic;solid_quad;12510;SampleScripts.dll" "RectPlacement;rect_placement;12511;SampleScripts.dll"
        "EventSystem;event_system;12512;OrvexEngine.UI.dll" "TouchInputModule;touch_module;12513;OrvexEngine.UI.dll"
        "GraphicRaycaster;raycaster;12514;OrvexEngine.UI.dll" "Toggle;toggle;12515;OrvexEngine.UI.dll"
        "ToggleGroup;toggle_group;12516;OrvexEngine.UI.dll" "Slider;slider;12517;OrvexEngine.UI.dll"
        "Image;image;12518;OrvexEngine.UI.dll" "RawImage;raw_image;12519;OrvexEngine.UI.dll"
        "Outline;outline;12520;OrvexEngine.UI.dll" "ControlsProbe;probe;12521;SampleScripts.dll")
# Texel for texel, so that the picture's columns show the gradient's own pixels.
replace_once("    m_Name = Gradient\n" "    m_Name = Gradient\n    m_TextureSettings.m_FilterMode = 0\n")

# A toggle at X and its check mark, a green SolidQuadGraphic that also takes the taps. A script
# component's reference to another reads back only when the other comes first in the file: the
# check mark's graphic, the group and the controls the probe names have the lower object ids.
function(controls_toggle _var _id _name _x _on)
    sample_ui_object(_toggle ${_id} ${_name} canvas "&check${_name}_transform" 30 30 ${_x} 150 "&toggle${_name}")
    math(EXPR _check "${_id} + 1")
    sample_ui_object(_mark ${_check} check${_name} ${_name} "" 30 30 0 0 "&check${_name}_renderer, &check${_name}_graphic")
    set(${_var} "${_toggle}object 4${_id} MonoBehaviour toggle${_name}
    m_GameObject = &${_name}
    m_Enabled = 1
    m_Script = &toggle_script
    m_Navigation.m_Mode = 0
    m_Interactable = 1
    m_Transition = 0
    toggleTransition = 1
    graphic = &check${_name}_graphic
    m_Group = &group_component
    m_IsOn = ${_on}
${_mark}object 2${_check} CanvasRenderer check${_name}_renderer
    m_GameObject = &check${_name}
object 3${_check} MonoBehaviour check${_name}_graphic
    m_GameObject = &check${_name}
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = 0
    m_Color.g = 1
    m_Color.b = 0
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
" PARENT_SCOPE)
endfunction()

controls_toggle(_a 20 A -200 1)
controls_toggle(_b 22 B -150 0)
sample_ui_object(_group 24 group canvas "" 10 10 0 200 "&group_component")
sample_ui_object(_track 25 track canvas "&fill_transform" 200 20 0 0 "&track_renderer, &track_graphic, &track_slider")
# The slider anchors the fill to the whole track: its own size adds nothing.
sample_ui_object(_fill 26 fill track "" 0 0 0 0 "&fill_renderer, &fill_image")
sample_ui_object(_picture 27 picture canvas "" 128 128 160 -120 "&picture_renderer, &picture_image, &picture_outline")

sample_event_canvas(_canvas "&A_transform, &B_transform, &group_transform, &track_transform, &picture_transform")
replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}${_canvas}${_a}${_b}${_group}object 224 MonoBehaviour group_component
    m_GameObject = &group
    m_Enabled = 1
    m_Script = &toggle_group_script
    m_AllowSwitchOff = 0
${_track}object 225 CanvasRenderer track_renderer
    m_GameObject = &track
object 325 MonoBehaviour track_graphic
    m_GameObject = &track
    m_Enabled = 1
    m_Script = &solid_quad_script
    m_Color.r = 0.5
    m_Color.g = 0.5
    m_Color.b = 0.5
    m_Color.a = 1
    m_RaycastTarget = 1
    m_Maskable = 1
object 425 MonoBehaviour track_slider
    m_GameObject = &track
    m_Enabled = 1
    m_Script = &slider_script
    m_Navigation.m_Mode = 0
    m_Interactable = 1
    m_Transition = 0
    m_FillRect = &fill_transform
    m_Direction = 0
    m_MinValue = 0
    m_MaxValue = 10
    m_WholeNumbers = 1
    m_Value = 0
${_fill}object 226 CanvasRenderer fill_renderer
    m_GameObject = &fill
object 326 MonoBehaviour fill_image
    m_GameObject = &fill
    m_Enabled = 1
    m_Script = &image_script
    m_Color.r = 0
    m_Color.g = 0
    m_Color.b = 1
    m_Color.a = 1
    m_RaycastTarget = 0
    m_Maskable = 1
    m_Sprite = &ui_sprite
    m_ImageType = 3
    m_FillKind = 0
    m_FillStart = 0
    m_FillFraction = 0
${_picture}object 227 CanvasRenderer picture_renderer
    m_GameObject = &picture
object 327 MonoBehaviour picture_image
    m_GameObject = &picture
    m_Enabled = 1
    m_Script = &raw_image_script
    m_Color.r = 1
    m_Color.g = 1
    m_Color.b = 1
    m_Color.a = 1
    m_RaycastTarget = 0
    m_Maskable = 1
    m_Texture = &gradient_texture
    m_UVRect.x = 0
    m_UVRect.y = 0
    m_UVRect.width = 0.5
    m_UVRect.height = 1
object 427 MonoBehaviour picture_outline
    m_GameObject = &picture
    m_Enabled = 1
    m_Script = &outline_script
    m_EffectColor.r = 0
    m_EffectColor.g = 0
    m_EffectColor.b = 0
    m_EffectColor.a = 1
    m_EffectDistance.x = 1
    m_EffectDistance.y = -1
object 28 GameObject probe
    m_Name = Probe
    m_IsActive = true
    m_Component = [&probe_transform, &probe_component]
object 29 Transform probe_transform
    m_GameObject = &probe
object 900 MonoBehaviour probe_component
    m_GameObject = &probe
    m_Enabled = 1
    m_Script = &probe_script
    toggleA = &toggleA
    toggleB = &toggleB
    slider = &track_slider
")
write_sample_bundle("${_description}")
