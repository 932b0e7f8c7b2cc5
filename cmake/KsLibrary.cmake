# Every subsystem is one static library built from the .cpp files of its folder.
# Headers are included by subsystem path from src/ ("text/TextUtils.h").
function(ks_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${excluded}$")
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC ${KS_SOURCE_ROOT})
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    else()
        # a subsystem of headers only
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${KS_SOURCE_ROOT})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# One run of a test program, named `name`, with the environment that every test has (no
# display: the offscreen platform; where the build tree is) and ENV added; ARGS are the
# program's arguments, e.g. the test functions to run.
function(ks_add_test_run label name target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "ENV;ARGS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES
        LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KS_BUILD_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
endfunction()

# One test program from one tst_*.cpp file, linking Qt Test and LIBS.
function(ks_add_test label source)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV" ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    # Targets are named by kind too, so that two kinds may each have a tst_modes.
    set(target ${label}_${name})
    add_executable(${target} ${source})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
    target_link_libraries(${target} PRIVATE Qt6::Test ${ARG_LIBS})
    ks_add_test_run(${label} ${label}/${name} ${target} TIMEOUT ${ARG_TIMEOUT} ENV ${ARG_ENV})
endfunction()

# A test is one tst_*.cpp file; its executable links the whole program's libraries. EXCLUDE
# names the files of the folder that are added on their own (with ks_add_test).
function(ks_add_tests label)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV;EXCLUDE" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER tests EXCLUDE REGEX "/${excluded}$")
    endforeach()
    foreach(source ${tests})
        ks_add_test(${label} ${source} TIMEOUT ${ARG_TIMEOUT} ENV ${ARG_ENV}
                    LIBS ks_app ks_testsupport ${ARG_LIBS})
    endforeach()
endfunction()
