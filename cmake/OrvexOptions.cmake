# Compiler settings shared by every target of the tree.

find_program(ORVEX_CCACHE ccache)
if(ORVEX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${ORVEX_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVEX_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_library(orvex_options INTERFACE)
target_include_directories(orvex_options INTERFACE ${PROJECT_SOURCE_DIR})
# cmpxchg16b for the 16-byte compare-and-swap of the lock-free pair.
target_compile_options(orvex_options INTERFACE -mcx16 -Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)
# Source positions in messages (the file names of log and GL error lines) relative to the tree, from
# the absolute paths a plain compile sees and the build-folder-relative ones ccache's base_dir hands on.
target_compile_options(orvex_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= "-ffile-prefix-map=$<PATH:RELATIVE_PATH,${PROJECT_SOURCE_DIR},${CMAKE_BINARY_DIR}>/=")
target_link_libraries(orvex_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
find_package(Threads REQUIRED)

if(ORVEX_SANITIZE)
    target_compile_options(orvex_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(orvex_options INTERFACE -fsanitize=address,undefined)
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
