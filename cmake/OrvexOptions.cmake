# Compiler settings shared by every target of the tree.

find_program(ORVEX_CCACHE ccache)
if(ORVEX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${ORVEX_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVEX_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Unity builds: each target's sources compiled eight to a unit, so the headers they share are
# read once per batch rather than once per file. A unit lists its sources by path and the errors
# name the source, so eight stays readable; ORVEX_UNITY=OFF builds file by file.
option(ORVEX_UNITY "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${ORVEX_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# The sanitized and fuzz trees link a few hundred large programs; lld links them several times
# faster than the default linker. ORVEX_LLD=OFF, or lld not installed, keeps the default.
option(ORVEX_LLD "Link the sanitized and fuzz trees with lld when it is installed" ON)
if(ORVEX_LLD AND (ORVEX_SANITIZE OR ORVEX_FUZZ))
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld ORVEX_HAS_LLD)
    if(ORVEX_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

add_library(orvex_options INTERFACE)
target_include_directories(orvex_options INTERFACE ${PROJECT_SOURCE_DIR})
# cmpxchg16b for the 16-byte compare-and-swap of the lock-free pair.
target_compile_options(orvex_options INTERFACE -mcx16 -Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)
# Source positions in messages (the file names of log and GL error lines) relative to the tree, from
# the absolute paths a plain compile sees and the build-folder-relative ones ccache's base_dir hands on.
target_compile_options(orvex_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= "-ffile-prefix-map=$<PATH:RELATIVE_PATH,${PROJECT_SOURCE_DIR},${CMAKE_BINARY_DIR}>/=")
target_link_libraries(orvex_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
if(ORVEX_UNITY)
    # g++ takes a batched source for a header, and a test fixture in its anonymous namespace for
    # one that every unit including it would see differently.
    target_compile_options(orvex_options INTERFACE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()
find_package(Threads REQUIRED)

if(ORVEX_SANITIZE)
    # Line tables are all the sanitizers' reports need; the rest of the debug information only
    # costs the compiler and the linker time.
    target_compile_options(orvex_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
    # The check sites' records hold millions of pointers, which a position-independent program
    # relocates one by one at start and stores a relocation for: position-dependent programs are
    # a third smaller on disk (the tree's hundred of them) and start sooner.
    target_link_options(orvex_options INTERFACE -fsanitize=address,undefined -no-pie)
endif()
if(ORVEX_FUZZ)
    # Every library and program of the fuzz tree carries coverage and the sanitizers, so the
    # fuzzer steers into the libraries under its targets and catches their faults, and the
    # tools built beside the targets link the same runtimes their libraries were compiled for.
    # Only the targets themselves link libFuzzer's main (fuzz/CMakeLists.txt). The managed
    # runtime's invoker thunks call script methods through a pointer whose first parameter
    # is void* (as converted code does), which clang's function-type check, absent from
    # g++'s sanitizer, would report on every script call.
    target_compile_options(orvex_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(orvex_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORVEX_TSAN)
    target_compile_options(orvex_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(orvex_options INTERFACE -fsanitize=thread)
    target_compile_definitions(orvex_options INTERFACE ORVEX_TSAN=1)
endif()

# orvex_add_area(NAME <target> [INTO <library>] [DEPS ...]): a static library of every
# source below the calling folder except its Tests/, plus one GoogleTest executable for
# Tests/. With INTO the sources join an existing library instead (areas that depend on
# each other in a cycle share one library) and NAME names only the test executable.
function(orvex_add_area)
    cmake_parse_arguments(A "" "NAME;INTO" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER _src EXCLUDE REGEX "/Tests/")
    if(A_INTO)
        target_sources(${A_INTO} PRIVATE ${_src})
        target_link_libraries(${A_INTO} PUBLIC ${A_DEPS})
        set(_lib ${A_INTO})
    elseif(_src)
        add_library(${A_NAME} STATIC ${_src})
        target_link_libraries(${A_NAME} PUBLIC orvex_options ${A_DEPS})
    else()
        add_library(${A_NAME} INTERFACE)
        target_link_libraries(${A_NAME} INTERFACE orvex_options ${A_DEPS})
    endif()
    if(NOT A_INTO)
        set(_lib ${A_NAME})
    endif()
    if(ORVEX_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/Tests)
        file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
        if(_tests)
            add_executable(${A_NAME}Tests ${_tests})
            target_link_libraries(${A_NAME}Tests PRIVATE ${_lib} ${A_TEST_DEPS} OrvexTestMain GTest::gtest)
            # One process per area: starting a sanitized process per test case costs more
            # than the cases themselves on a small CI machine.
            add_test(NAME ${A_NAME}Tests COMMAND ${A_NAME}Tests --gtest_color=no)
            set_tests_properties(${A_NAME}Tests PROPERTIES TIMEOUT 900)
        endif()
    endif()
endfunction()

# orvex_targets(<variable>): every target the tree's folders made, in folder order.
function(orvex_targets _out)
    set(_all)
    set(_dirs ${PROJECT_SOURCE_DIR})
    while(_dirs)
        list(POP_FRONT _dirs _dir)
        get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
        list(APPEND _dirs ${_subdirs})
        get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND _all ${_targets})
    endwhile()
    set(${_out} ${_all} PARENT_SCOPE)
endfunction()

# orvex_share_test_header(): every program that links the test main reuses its precompiled
# header. Called once, after every folder has made its targets.
function(orvex_share_test_header)
    if(NOT TARGET OrvexTestMain)
        return()
    endif()
    orvex_targets(_targets)
    foreach(_target ${_targets})
        get_target_property(_type ${_target} TYPE)
        get_target_property(_libs ${_target} LINK_LIBRARIES)
        if(_type STREQUAL "EXECUTABLE" AND "OrvexTestMain" IN_LIST _libs)
            set_property(TARGET ${_target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM OrvexTestMain)
        endif()
    endforeach()
endfunction()

# orvex_clang_check(): in the sanitized test build, when clang is installed, the fuzz targets'
# sources and every source with wider-than-SSE2 intrinsics go through clang's front end and IR
# generation, as the fuzz tree compiles them, so that what only clang refuses fails this build
# too. clang reports an intrinsic used without its target feature only while generating IR, not
# under -fsyntax-only. Each source takes the include folders and definitions of the target that
# compiles it. Called once, after every folder has made its targets.
function(orvex_clang_check)
    if(NOT (ORVEX_TESTS AND ORVEX_SANITIZE) OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    find_program(ORVEX_CLANGXX clang++)
    if(NOT ORVEX_CLANGXX)
        return()
    endif()
    file(GLOB _checked CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
    file(GLOB_RECURSE _candidates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Runtime/*.cpp
         ${PROJECT_SOURCE_DIR}/Platform/*.cpp)
    foreach(_source ${_candidates})
        file(STRINGS ${_source} _wide REGEX "#include <(imm|x86|[pstnw]mm)intrin\\.h>")
        if(_wide)
            list(APPEND _checked ${_source})
        endif()
    endforeach()
    # The target that compiles each source.
    orvex_targets(_targets)
    foreach(_target ${_targets})
        get_target_property(_type ${_target} TYPE)
        if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(_sources ${_target} SOURCES)
        get_target_property(_source_dir ${_target} SOURCE_DIR)
        foreach(_source ${_sources})
            cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_source_dir} NORMALIZE)
            if(_source IN_LIST _checked AND NOT DEFINED _owner_${_source})
                set(_owner_${_source} ${_target})
            endif()
        endforeach()
    endforeach()
    set(_stamps)
    foreach(_source ${_checked})
        if(NOT DEFINED _owner_${_source})
            continue()
        endif()
        set(_owner ${_owner_${_source}})
        file(RELATIVE_PATH _name ${PROJECT_SOURCE_DIR} ${_source})
        set(_stamp ${PROJECT_BINARY_DIR}/clang-check/${_name}.stamp)
        set(_includes $<TARGET_PROPERTY:${_owner},INCLUDE_DIRECTORIES>)
        set(_definitions $<TARGET_PROPERTY:${_owner},COMPILE_DEFINITIONS>)
        add_custom_command(OUTPUT ${_stamp}
            COMMAND ${ORVEX_CLANGXX} -std=c++20 -mcx16 -w "-I$<JOIN:${_includes},;-I>"
                    "$<$<BOOL:${_definitions}>:-D$<JOIN:${_definitions},;-D>>"
                    -S -emit-llvm -o /dev/null -MD -MF ${_stamp}.d -MT ${_stamp} ${_source}
            COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
            DEPENDS ${_source} ${_owner}
            DEPFILE ${_stamp}.d
            COMMENT "Checking ${_name} with clang"
            COMMAND_EXPAND_LISTS VERBATIM)
        list(APPEND _stamps ${_stamp})
    endforeach()
    add_custom_target(clang-check ALL DEPENDS ${_stamps})
endfunction()

# orvex_compile_alone(<source> ...): sources of the calling folder's targets kept out of the
# unity batches, relative to that folder: names local to them meet another source's in a batch.
function(orvex_compile_alone)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
