# Precompiled headers: the Qt Core and standard headers that most files include are compiled once,
# in relvano_pch, and every target that carries relvano_warnings reuses that compiled header; the
# GoogleTest executables of relvano_gtest reuse relvano_test_pch, which adds GoogleTest (a Qt Test
# program must not see it: both have a namespace testing). A compiled header is taken only where
# the definitions it was made with are the same, so each of the two links nothing that only some
# of its users have (no Qt module beyond Core, no Qt Test).

set(RELVANO_PCH_HEADERS
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QRegularExpression> <QString> <QStringList> <QStringView> <QTimer>
    <algorithm> <array> <functional> <limits> <memory> <optional> <string> <utility> <variant> <vector>)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/relvano_pch.cpp CONTENT "// The precompiled headers' own target.\n")

add_library(relvano_pch OBJECT ${PROJECT_BINARY_DIR}/relvano_pch.cpp)
target_link_libraries(relvano_pch PRIVATE Qt6::Core relvano_warnings)
target_precompile_headers(relvano_pch PRIVATE ${RELVANO_PCH_HEADERS})
set_target_properties(relvano_pch PROPERTIES AUTOMOC OFF)

if(TARGET GTest::gtest)
    add_library(relvano_test_pch OBJECT ${PROJECT_BINARY_DIR}/relvano_pch.cpp)
    target_link_libraries(relvano_test_pch PRIVATE Qt6::Core GTest::gtest relvano_warnings)
    target_precompile_headers(relvano_test_pch PRIVATE ${RELVANO_PCH_HEADERS} <gtest/gtest.h>)
    set_target_properties(relvano_test_pch PROPERTIES AUTOMOC OFF)
endif()

# relvano_reuse_precompiled_headers(DIRECTORY): every target of DIRECTORY and the folders below it
# that links relvano_warnings and has not chosen its compiled header reuses relvano_pch. Called once
# at the end of the top CMakeLists.txt, so a new target gets its precompiled headers by linking
# relvano_warnings, as every target does.
function(relvano_reuse_precompiled_headers directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        get_target_property(chosen ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" AND "relvano_warnings" IN_LIST libraries
                AND NOT chosen AND NOT target MATCHES "^relvano_(test_)?pch$")
            target_precompile_headers(${target} REUSE_FROM relvano_pch)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        relvano_reuse_precompiled_headers(${subdirectory})
    endforeach()
endfunction()
