# tarvo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [AUDIO] [GUI] [LABELS <labels...>] [TIMEOUT <s>])
#
# One executable per test file, registered with CTest under <name>.
#   AUDIO  the test talks to the private PulseAudio server: it requires the `audio` fixture
#          (started by scripts/audio-server) and gets PULSE_SERVER pointing at it.
#   GUI    the test creates widgets: it runs on Qt's offscreen platform.
find_package(GTest REQUIRED)

set(TARVO_AUDIO_DIR "${CMAKE_BINARY_DIR}/audio-server" CACHE PATH "Runtime folder of the private test sound server")

function(tarvo_add_test name)
    cmake_parse_arguments(T "AUDIO;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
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
