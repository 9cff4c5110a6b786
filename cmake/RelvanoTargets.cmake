# relvano_core_library(NAME SOURCES files... DEPENDS targets...)
# One static library per core subsystem; headers are included as "<subsystem>/<File>.h".
function(relvano_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/core)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} Qt6::Core PRIVATE relvano_warnings)
endfunction()

# relvano_gtest(NAME SOURCES files... DEPENDS targets...)
# A GoogleTest executable with the shared main (a QCoreApplication), registered with CTest; its
# precompiled headers include GoogleTest's.
function(relvano_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} relvano_test_support relvano_warnings)
    target_precompile_headers(${name} REUSE_FROM relvano_test_pch)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()
