# Helpers shared by every folder's CMakeLists.txt.

# Warnings per compiler; CPI_WARNINGS_AS_ERRORS (on in CI) makes them errors.
option(CPI_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(MSVC)
    set(CPI_WARNINGS /W4 /permissive- /wd4127)
    set(CPI_WERROR /WX)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_ID STREQUAL "AppleClang")
    set(CPI_WARNINGS -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local -Wno-missing-field-initializers)
    set(CPI_WERROR -Werror)
else()
    set(CPI_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
    set(CPI_WERROR -Werror)
endif()
if(CPI_WARNINGS_AS_ERRORS)
    list(APPEND CPI_WARNINGS ${CPI_WERROR})
endif()

# No implicit conversion between text and bytes anywhere in the tree: every
# QString made from a literal or from bytes says which encoding it means.
# Set for the folder the build starts from, so it reaches every target:
# libraries, tests, tools, benchmarks and fuzz targets alike.
add_compile_definitions(QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)

# Headers nearly every Qt-heavy target includes; compiled once per target.
set(CPI_QT_PCH <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QVariant> <memory> <optional> <vector>)

# Every source folder, in the order of dependence: a folder includes and
# links only what comes before it (a folder's core/ comes before its
# windows).  Each has a CMakeLists.txt, or the configuration stops; tests/
# mirrors the folders whose rules are tested.  Tool folders (xbtool,
# platform/tools/*, store/tools) sit above the layers they use.
set(CPI_FOLDERS
    platform/core platform/xbase platform/archive platform/os platform/settings
    platform/richtext platform/richtext/pages platform/richtext/editor platform/pdf
    platform/widgets platform/tools/rtftool
    store library/core reference production maintenance comments library workspace app)

# cpi_library(NAME [WIDGETS] SOURCES ... LIBS ... [PCH ...])
# A static library whose public include folder is its own folder, so a header
# is included by its bare name ("XbTable.h") and each library stays one place.
# Only a library marked WIDGETS (a folder's windows) may link Qt Widgets, by
# itself or through another library; cpi_check_widgets() enforces it.
function(cpi_library name)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS;PCH" ${ARGN})
    if(NOT ARG_WIDGETS)
        set_property(GLOBAL APPEND PROPERTY CPI_CORE_LIBRARIES ${name})
    endif()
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

# Stops the configuration when a library not marked WIDGETS links Qt Widgets
# directly or through the libraries it links.
function(cpi_check_widgets)
    get_property(cores GLOBAL PROPERTY CPI_CORE_LIBRARIES)
    foreach(core ${cores})
        set(pending ${core})
        set(seen "")
        while(pending)
            list(POP_FRONT pending target)
            if(target IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${target})
            if(target STREQUAL "Qt6::Widgets" OR target STREQUAL "Qt::Widgets")
                message(FATAL_ERROR "${core} is a library without windows but links Qt Widgets")
            endif()
            if(TARGET ${target})
                get_target_property(imported ${target} IMPORTED)
                if(NOT imported)
                    get_target_property(libs ${target} LINK_LIBRARIES)
                    if(libs)
                        list(APPEND pending ${libs})
                    endif()
                endif()
            endif()
        endwhile()
    endforeach()
endfunction()
