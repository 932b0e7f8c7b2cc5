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

# A test is one tst_*.cpp file; its executable links the whole program's libraries.
function(ks_add_tests label)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(source ${tests})
        get_filename_component(name ${source} NAME_WE)
        # Targets are named by kind too, so that two kinds may each have a tst_modes.
        set(target ${label}_${name})
        add_executable(${target} ${source})
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
        target_link_libraries(${target} PRIVATE ks_app ks_testsupport Qt6::Test ${ARG_LIBS})
        add_test(NAME ${label}/${name} COMMAND ${target})
        set_tests_properties(${label}/${name} PROPERTIES
            LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KS_BUILD_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
    endforeach()
endfunction()
