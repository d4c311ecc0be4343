# tarvo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [AUDIO] [GUI] [LABELS <labels...>] [TIMEOUT <s>])
#
# One executable per test file, registered with CTest under <name>.
#   AUDIO  the test talks to the private PulseAudio server: it requires the `audio` fixture
#          (started by scripts/audio-server) and gets PULSE_SERVER pointing at it.
#   GUI    the test creates widgets: it runs on Qt's offscreen platform.
find_package(GTest REQUIRED)

set(TARVO_AUDIO_DIR "${CMAKE_BINARY_DIR}/audio-server" CACHE PATH "Runtime folder of the private test sound server")

# The tests' own sources are compiled without optimisation and with line tables only: the
# code they judge lives in the program's libraries, built as the build type says, while the
# tests' own code (test framework macros, widgets driven by hand) spends most of its compile
# time in the optimiser and in debugging information. Reconfigure with
# -DTARVO_TEST_COMPILE_OPTIONS="-O0;-g" to step through a test's locals in a debugger.
# The tests also share one precompiled header of the test framework and Qt's object model
# (a larger one costs more to load than it saves); a test whose definitions do not fit it gets
# a warning (-Winvalid-pch) and compiles without it.
set(TARVO_TEST_COMPILE_OPTIONS -O0 -g1 CACHE STRING "Compile options of the tests' own sources")
add_library(tarvo_test_pch STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/testpch.cpp)
set_target_properties(tarvo_test_pch PROPERTIES AUTOMOC OFF)
target_link_libraries(tarvo_test_pch PRIVATE Qt6::Core GTest::gtest)
target_compile_options(tarvo_test_pch PRIVATE ${TARVO_TEST_COMPILE_OPTIONS})
# _REENTRANT: libpulse's flags define it for the tests over the sound server; glibc ignores it.
target_compile_definitions(tarvo_test_pch PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" _REENTRANT)
target_precompile_headers(tarvo_test_pch PRIVATE
    <gtest/gtest.h> <QObject> <functional> <memory> <string> <vector>)

function(tarvo_add_test name)
    cmake_parse_arguments(T "AUDIO;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" _REENTRANT)
    target_compile_options(${name} PRIVATE ${TARVO_TEST_COMPILE_OPTIONS})
    target_link_libraries(${name} PRIVATE Qt6::Core)
    target_precompile_headers(${name} REUSE_FROM tarvo_test_pch)
    # Qt's generated file of meta-object code needs none of the header, and costs more with it.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    add_test(NAME ${name} COMMAND ${name})
    set(env "TARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    set(labels ${T_LABELS})
    if(T_AUDIO)
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED audio)
        list(APPEND env "PULSE_SERVER=unix:${TARVO_AUDIO_DIR}/pulse/native")
        set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK audio_devices)
        list(APPEND labels audio)
    endif()
    if(T_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
        list(APPEND labels gui)
    endif()
    set_property(TEST ${name} PROPERTY ENVIRONMENT "${env}")
    if(labels)
        set_property(TEST ${name} PROPERTY LABELS ${labels})
    endif()
    if(T_TIMEOUT)
        set_property(TEST ${name} PROPERTY TIMEOUT ${T_TIMEOUT})
    else()
        set_property(TEST ${name} PROPERTY TIMEOUT 120)
    endif()
endfunction()
