# Helpers shared by every folder's CMakeLists.txt.

set(CPI_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)

# Headers nearly every Qt-heavy target includes; compiled once per target.
set(CPI_QT_PCH <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QVariant> <memory> <optional> <vector>)

# cpi_library(NAME folder-relative sources... LIBS ...)
# A static library whose public include folder is its own folder, so a header
# is included by its bare name ("XbTable.h") and each library stays one place.
function(cpi_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PCH" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${CPI_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# cpi_test(NAME SOURCES ... LIBS ... [GUI])
# One GoogleTest program. GUI tests get a QApplication on the offscreen
# platform; every test runs with HOME and the XDG folders inside a temporary
# folder, so nothing touches the real profile.
function(cpi_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${CPI_WARNINGS})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE cpi_testmain_gui ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE cpi_testmain ${ARG_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        CPI_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        CPI_SHARED_FIXTURES="${CMAKE_SOURCE_DIR}/../shared/fixtures"
        CPI_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    # TestSupport.h comes with the precompiled header, so every test prints
    # QString values readably when an expectation fails.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${CPI_QT_PCH}
        "${CMAKE_SOURCE_DIR}/tests/support/TestSupport.h")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
