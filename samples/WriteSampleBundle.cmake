# write_sample_bundle(TEXT): a bundle at ${BUNDLE} made from the sample description TEXT with
# the sample-data tool (${SAMPLE_DATA}), beside the sample bundle's metadata file (${METADATA}).
# The shaders, textures, built-in resources and included descriptions the description names
# come along from ${DESCRIPTION}'s folder.
function(write_sample_bundle text)
    file(REMOVE_RECURSE ${BUNDLE})
    file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
    file(WRITE ${BUNDLE}/SampleGame.txt "${text}")
    get_filename_component(_samples ${DESCRIPTION} DIRECTORY)
    file(COPY ${_samples}/Shaders ${_samples}/Textures ${_samples}/BuiltinResources.txt ${_samples}/ControlButtons.txt
         DESTINATION ${BUNDLE})
    execute_process(COMMAND ${SAMPLE_DATA} ${BUNDLE}/SampleGame.txt ${BUNDLE}/Data ${BUNDLE}/missing-classes.txt
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the sample-data tool failed: ${_out}")
    endif()
    file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
endfunction()

# replace_once(FROM TO): FROM, which must stand in ${_description}, replaced by TO.
macro(replace_once _from _to)
    string(FIND "${_description}" "${_from}" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "the description has no '${_from}'")
    endif()
    string(REPLACE "${_from}" "${_to}" _description "${_description}")
endmacro()

# replace_sample_level0(TEXT): the level0 block of ${_description} replaced by TEXT, which
# starts with its own "file level0" line.
function(replace_sample_level0 text)
    string(FIND "${_description}" "\nfile level0\n" _level_start)
    string(FIND "${_description}" "\nfile sharedassets0.assets\n" _level_end)
    if(_level_start LESS 0 OR _level_end LESS _level_start)
        message(FATAL_ERROR "the description has no level0 block before sharedassets0.assets")
    endif()
    string(SUBSTRING "${_description}" 0 ${_level_start} _before)
    string(SUBSTRING "${_description}" ${_level_end} -1 _after)
    set(_description "${_before}${text}${_after}" PARENT_SCOPE)
endfunction()

# The main camera of a replaced level0, tagged MainCamera, as objects 1 to 3.
set(SAMPLE_MAIN_CAMERA "object 1 GameObject camera
    m_Name = Main Camera
    m_Tag = 5
    m_IsActive = true
    m_Component = [&camera_transform, &main_camera]
object 2 Transform camera_transform
    m_GameObject = &camera
    m_LocalPosition.z = -5
object 3 Camera main_camera
    m_GameObject = &camera
    m_Enabled = 1
    m_ClearFlags = 2
    m_BackGroundColor.r = 0.19
    m_BackGroundColor.g = 0.30
    m_BackGroundColor.b = 0.47
    m_BackGroundColor.a = 1
    near clip plane = 0.3
    far clip plane = 100
    field of view = 60
    orthographic = false
")

# sample_ui_object(VAR ID NAME PARENT CHILDREN WIDTH HEIGHT X Y COMPONENTS): one UI object, a game
# object with a rect transform under the canvas or another UI object, placed by its
# RectPlacement script (rect transforms keep no layout in scene data) at X, Y from the
# parent's centre; its other components follow.
function(sample_ui_object _var _id _name _parent _children _width _height _x _y _components)
    set(${_var} "object ${_id} GameObject ${_name}
    m_Name = ${_name}
    m_Layer = 5
    m_IsActive = true
    m_Component = [&${_name}_transform, &${_name}_placement, ${_components}]
object 1${_id} RectTransform ${_name}_transform
    m_GameObject = &${_name}
    m_Father = &${_parent}_transform
    m_Children = [${_children}]
object 5${_id} MonoBehaviour ${_name}_placement
    m_GameObject = &${_name}
    m_Enabled = 1
    m_Script = &rect_placement_script
    size.x = ${_width}
    size.y = ${_height}
    position.x = ${_x}
    position.y = ${_y}
" PARENT_SCOPE)
endfunction()

# add_sample_scripts("CLASS;REF;ID;ASSEMBLY" ...): one MonoScript asset per script class a level
# uses, named REF_script, inserted before the sample's slide probe script and added, in order, to
# the mono manager's scripts; the toolkit's classes (in OrvexEngine.UI.dll) lie in its namespace.
function(add_sample_scripts)
    set(_scripts "")
    set(_refs "")
    # The quoted entries arrive as one flat list, four items an entry.
    list(LENGTH ARGN _count)
    math(EXPR _last "${_count} - 1")
    foreach(_at RANGE 0 ${_last} 4)
        list(SUBLIST ARGN ${_at} 4 _script)
        list(GET _script 0 _class)
        list(GET _script 1 _ref)
        list(GET _script 2 _id)
        list(GET _script 3 _assembly)
        string(APPEND _scripts "object ${_id} MonoScript ${_ref}_script\n    m_Name = ${_class}\n    m_ClassName = ${_class}\n")
        if(_assembly STREQUAL "OrvexEngine.UI.dll")
            string(APPEND _scripts "    m_Namespace = OrvexEngine.UI\n")
        endif()
        string(APPEND _scripts "    m_AssemblyName = ${_assembly}\n")
        string(APPEND _refs ", &${_ref}_script")
    endforeach()
    replace_once("&control_lamp_script]" "&control_lamp_script${_refs}]")
    replace_once("object 41 MonoScript slide_probe_script\n" "${_scripts}object 41 MonoScript slide_probe_script\n")
    set(_description "${_description}" PARENT_SCOPE)
endfunction()

# sample_event_canvas(VAR CHILDREN): objects 4 to 11 of a replaced level0, a screen-space overlay
# canvas (render mode 0) with a graphic raycaster over the UI objects CHILDREN, and an event
# system with the touch input module; they need the raycaster_script, event_system_script and
# touch_module_script assets.
function(sample_event_canvas _var _children)
    set(${_var} "object 4 GameObject canvas
    m_Name = Canvas
    m_Layer = 5
    m_IsActive = true
    m_Component = [&canvas_transform, &overlay_canvas, &raycaster]
object 5 RectTransform canvas_transform
    m_GameObject = &canvas
    m_Children = [${_children}]
object 6 Canvas overlay_canvas
    m_GameObject = &canvas
    m_Enabled = 1
    m_RenderMode = 0
object 7 MonoBehaviour raycaster
    m_GameObject = &canvas
    m_Enabled = 1
    m_Script = &raycaster_script
object 8 GameObject events
    m_Name = EventSystem
    m_IsActive = true
    m_Component = [&events_transform, &event_system, &touch_module]
object 9 Transform events_transform
    m_GameObject = &events
object 10 MonoBehaviour event_system
    m_GameObject = &events
    m_Enabled = 1
    m_Script = &event_system_script
object 11 MonoBehaviour touch_module
    m_GameObject = &events
    m_Enabled = 1
    m_Script = &touch_module_script
" PARENT_SCOPE)
endfunction()
