# Run by CPack before it builds a package from its staging folder: a Debian
# package holds its manual pages gzipped (and without a timestamp).
if(CPACK_GENERATOR STREQUAL "DEB")
    file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
    foreach(page IN LISTS pages)
        execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot compress ${page}")
        endif()
    endforeach()
endif()
