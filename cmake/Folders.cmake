# glob(<variable> <pattern>...): the matching files in and below the current folder.
macro(glob variable)
    file(GLOB_RECURSE ${variable} CONFIGURE_DEPENDS ${ARGN})
endmacro()

# keep_portable(<variable>): keeps the files that cmake/Portable.txt names.
function(keep_portable variable)
    set(list_file ${PROJECT_SOURCE_DIR}/cmake/Portable.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} patterns REGEX "^[^#]")
    # One pattern at a time, because CMake allows an expression only nine groups.
    set(others ${${variable}})
    foreach(pattern ${patterns})
        list(FILTER others EXCLUDE REGEX "/${pattern}\\.cpp$")
    endforeach()
    list(REMOVE_ITEM ${variable} ${others} "")
    return(PROPAGATE ${variable})
endfunction()
