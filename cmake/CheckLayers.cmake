# Checks that includes go only downwards through the layers.
#
#   cmake -DSOURCE_DIR=<checkout> "-DFOLDERS=<CPI_FOLDERS>" -P CheckLayers.cmake
#
# FOLDERS lists the source folders in the order of dependence.  A folder's
# own files (not those of listed subfolders) form its layer; its core/
# subfolder is a layer just below it.  A file may include project headers of
# its own layer and of the layers below, never of one above.  Folders not
# listed (the tools kept beside their library, such as xbtool and
# store/tools) are not checked.  Headers are included by their bare names,
# so a header's name tells its folder.

if(NOT SOURCE_DIR OR NOT FOLDERS)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DFOLDERS=... -P CheckLayers.cmake")
endif()

# Layer numbers: folder i has 2*i + 1, its core/ 2*i.
set(index 0)
set(layer_dirs "")
foreach(folder ${FOLDERS})
    math(EXPR core "2 * ${index}")
    math(EXPR windows "2 * ${index} + 1")
    list(APPEND layer_dirs "${folder}/core=${core}" "${folder}=${windows}")
    math(EXPR index "${index} + 1")
endforeach()

# Which layer each header belongs to.  A core/ folder listed on its own
# (library/core, below the folders that use the library) keeps that place
# rather than the one just below its windows.
foreach(entry ${layer_dirs})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 dir)
    list(GET parts 1 layer)
    file(GLOB headers "${SOURCE_DIR}/${dir}/*.h")
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        if(NOT DEFINED "layer_of_${name}")
            set("layer_of_${name}" ${layer})
            set("folder_of_${name}" ${dir})
        endif()
    endforeach()
endforeach()

set(problems 0)
foreach(entry ${layer_dirs})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 dir)
    list(GET parts 1 layer)
    file(GLOB files "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
    foreach(file ${files})
        file(STRINGS ${file} includes REGEX "^#include \"[^\"]+\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            get_filename_component(name ${included} NAME)
            if(DEFINED "layer_of_${name}" AND layer_of_${name} GREATER layer)
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                message(SEND_ERROR "${shown} includes ${name} of ${folder_of_${name}}, a layer above it")
                math(EXPR problems "${problems} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems GREATER 0)
    message(FATAL_ERROR "${problems} includes go upwards")
endif()
message(STATUS "includes go only downwards")
