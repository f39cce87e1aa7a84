# glob(<variable> <pattern>...): the matching files in and below the current folder.
macro(glob variable)
    file(GLOB_RECURSE ${variable} CONFIGURE_DEPENDS ${ARGN})
endmacro()

# keep_portable(<variable>): keeps the files that cmake/Portable.txt names.
function(keep_portable variable)
    set(list_file ${PROJECT_SOURCE_DIR}/cmake/Portable.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} patterns REGEX "^[^#]")
    list(JOIN patterns "|" pattern)
    list(FILTER ${variable} INCLUDE REGEX "/(${pattern})\\.cpp$")
    return(PROPAGATE ${variable})
endfunction()
