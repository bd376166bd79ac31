# The sample bundle whose level0 holds the main camera, an event system with the standalone
# input module, and "Target", whose UITapTarget script answers the UI raycast for the screen
# rectangle x 100..300, y 180..300 (pixels, y up) around its position and logs the pointer
# events it receives. The scripts keep their own defaults: the writer gives every script
# component of a file the first one's field layout.
# Written from the sample description with the sample-data tool, beside the metadata file of
# the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("&control_lamp_script]"
             "&control_lamp_script, &event_system_script, &standalone_module_script, &tap_target_script]")
replace_once("object 41 MonoScript slide_probe_script\n" "object 42 MonoScript event_system_script
    m_Name = EventSystem
    m_ClassName = EventSystem
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 43 MonoScript standalone_module_script
    m_Name = StandaloneInputModule
    m_ClassName = StandaloneInputModule
    m_Namespace = OrvexEngine.UI
    m_AssemblyName = OrvexEngine.UI.dll
object 44 MonoScript tap_target_script
    m_Name = UITapTarget
    m_ClassName = UITapTarget
    m_AssemblyName = SampleScripts.dll
object 41 MonoScript slide_probe_script
")

replace_sample_level0("
file level0
${SAMPLE_MAIN_CAMERA}object 4 GameObject events
    m_Name = EventSystem
    m_IsActive = true
    m_Component = [&events_transform, &event_system, &input_module]
object 5 Transform events_transform
    m_GameObject = &events
object 6 MonoBehaviour event_system
    m_GameObject = &events
    m_Enabled = 1
    m_Script = &event_system_script
object 7 MonoBehaviour input_module
    m_GameObject = &events
    m_Enabled = 1
    m_Script = &standalone_module_script
object 8 GameObject target
    m_Name = Target
    m_Layer = 5
    m_IsActive = true
    m_Component = [&target_transform, &tap_target]
object 9 Transform target_transform
    m_GameObject = &target
    m_LocalPosition.x = 200
    m_LocalPosition.y = 240
object 10 MonoBehaviour tap_target
    m_GameObject = &target
    m_Enabled = 1
    m_Script = &tap_target_script
")
write_sample_bundle("${_description}")
