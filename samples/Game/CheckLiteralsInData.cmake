# Every literal of the game's table (${HEADER}, read here as text) written into level0 as an
# object's name through ${Name} by ${SAMPLE_DATA}, and read back with ${ORVEX_DATA}: each
# name is the header's value, byte for byte (between brackets, which keep a value's outer
# spaces from the description's trimming). A ${Name} the table lacks is refused, naming it;
# so is a game object's tag name that no TagManager holds.
file(READ ${HEADER} _header)
string(REGEX MATCHALL "X\\([A-Za-z0-9]+, \"[^\"]*\"\\)" _entries "${_header}")
list(LENGTH _entries _count)
if(_count LESS 60)
    message(FATAL_ERROR "only ${_count} literals found in ${HEADER}")
endif()
set(_text "file level0\n")
set(_id 1)
set(_names)
set(_values)
foreach(_entry IN LISTS _entries)
    string(REGEX REPLACE "X\\(([A-Za-z0-9]+), \"([^\"]*)\"\\)" "\\1" _name "${_entry}")
    string(REGEX REPLACE "X\\(([A-Za-z0-9]+), \"([^\"]*)\"\\)" "\\2" _value "${_entry}")
    list(APPEND _names ${_name})
    list(APPEND _values "${_value}")
    string(APPEND _text "object ${_id} GameObject\n    m_Name = [\${${_name}}]\n")
    math(EXPR _id "${_id} + 1")
endforeach()

# level0_of(TEXT OUT): OUT is the JSON dump of the level0 the tool writes from the description TEXT.
function(level0_of text out)
    file(REMOVE_RECURSE ${WORK}/Data)
    file(MAKE_DIRECTORY ${WORK}/Data)
    file(WRITE ${WORK}/Description.txt "${text}")
    execute_process(COMMAND ${SAMPLE_DATA} ${WORK}/Description.txt ${WORK}/Data RESULT_VARIABLE _result
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "the sample-data tool failed: ${_out}")
    endif()
    execute_process(COMMAND ${ORVEX_DATA} dump --json ${WORK}/Data/level0 RESULT_VARIABLE _result
                    OUTPUT_VARIABLE _json ERROR_VARIABLE _err)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "orvex-data could not read level0: ${_err}")
    endif()
    set(${out} "${_json}" PARENT_SCOPE)
endfunction()

# expect_refusal(TEXT SAID): the tool fails on the description TEXT, saying SAID.
function(expect_refusal text said)
    file(WRITE ${WORK}/Description.txt "${text}")
    execute_process(COMMAND ${SAMPLE_DATA} ${WORK}/Description.txt ${WORK}/Data RESULT_VARIABLE _result
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    string(FIND "${_out}" "${said}" _at)
    if(_result EQUAL 0 OR _at EQUAL -1)
        message(FATAL_ERROR "the tool did not refuse with '${said}': ${_out}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
level0_of("${_text}" _json)
string(JSON _objects LENGTH "${_json}" objects)
if(NOT _objects EQUAL _count)
    message(FATAL_ERROR "level0 holds ${_objects} objects, ${_count} written")
endif()
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
    string(JSON _id GET "${_json}" objects ${_i} localID)
    math(EXPR _index "${_id} - 1")
    list(GET _names ${_index} _name)
    list(GET _values ${_index} _value)
    string(JSON _read GET "${_json}" objects ${_i} fields m_Name)
    if(NOT _read STREQUAL "[${_value}]")
        message(FATAL_ERROR "\${${_name}} was written as '${_read}', the header says '${_value}'")
    endif()
endforeach()
message("${_count} literals written as the header gives them")

expect_refusal("file level0\nobject 1 GameObject\n    m_Name = \${NoSuchLiteral}\n"
               "line 3: no literal is named 'NoSuchLiteral'")

# A game object names its tag: the description's own tags number from 20000, a built-in tag
# keeps its number, and a tag no TagManager holds is refused by name.
level0_of("file globalgamemanagers
object 1 TagManager
    tags = [\${TagBuildRoot}, \${TagWater}]
file level0
object 1 GameObject
    m_Tag = \${TagWater}
object 2 GameObject
    m_Tag = MainCamera
" _json)
foreach(_i 0 1)
    string(JSON _id GET "${_json}" objects ${_i} localID)
    string(JSON _tag GET "${_json}" objects ${_i} fields m_Tag)
    if(_id EQUAL 1)
        set(_want 20001)
    else()
        set(_want 5)
    endif()
    if(NOT _tag EQUAL _want)
        message(FATAL_ERROR "game object ${_id} was written with tag ${_tag}, not ${_want}")
    endif()
endforeach()
expect_refusal("file globalgamemanagers\nobject 1 TagManager\nfile level0\nobject 1 GameObject\n    m_Tag = Lava\n"
               "line 5: GameObject.m_Tag: no tag is named 'Lava'")
