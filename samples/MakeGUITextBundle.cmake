# The sample bundle whose level0 holds the main camera with a GUILayer and a GUIText "HELLO"
# in the built-in font at 32 pixels, white, pixel correct, its upper-left corner at the
# viewport position (0.1, 0.9): 64 pixels in from the left and 48 down from the top of the
# 640 x 480 screen. Written from the sample description with the sample-data tool, beside the
# metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

string(REPLACE "    m_Component = [&camera_transform, &main_camera]"
               "    m_Component = [&camera_transform, &main_camera, &gui_layer]" _camera "${SAMPLE_MAIN_CAMERA}")
replace_sample_level0("
file level0
${_camera}object 4 GUILayer gui_layer
    m_GameObject = &camera
    m_Enabled = 1
object 5 GameObject hello
    m_Name = Hello
    m_IsActive = true
    m_Component = [&hello_transform, &hello_text]
object 6 Transform hello_transform
    m_GameObject = &hello
    m_LocalPosition.x = 0.1
    m_LocalPosition.y = 0.9
object 7 GUIText hello_text
    m_GameObject = &hello
    m_Enabled = 1
    m_Text = HELLO
    m_Anchor = 0
    m_FontSize = 32
    m_PixelCorrect = true
    m_Font = &builtin_font
")
write_sample_bundle("${_description}")
