# Packages, made by CPack in the build folder: `cpack -G DEB` on Debian (the
# program, both manual pages, the desktop entry and its icon, the copyright and
# changelog, the import template; Depends computed from the binary),
# `cpack -G ZIP` and `cpack -G NSIS` in the MinGW build (the .exe, READMEs,
# LICENSE, 使用说明.txt, the import template; the installer adds the Start
# menu's shortcuts and an uninstaller).
set(CPACK_PACKAGE_NAME student-info)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The student-info developers")
set(CPACK_PACKAGE_CONTACT "The student-info developers <student-info@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "student records kept at a console, in Simplified Chinese")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened, not linked, so not among the computed Depends: line editing at a
# terminal, without which lines are read as they come.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libedit2)
# Under the summary, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An interactive console program for keeping student records during one run:
a menu box and Chinese prompts to add records, list them, find them by
student number or name, change or delete them, and append them to the data
file 1.txt (160-byte records of GBK text). Options list a data file, export
it as CSV or check it for damage.")

# Where the desktop's menu opens the program, the documents folder is found.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdg-user-dirs)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
endif()

if(NOT WIN32)
    # Debian keeps manual pages and changelogs compressed, without timestamps:
    # the changelog is made so here, the pages in the package's staging folder.
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/student-info)
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog}
        DEPENDS packaging/changelog VERBATIM)
    add_custom_target(changelog ALL DEPENDS ${changelog})
    install(FILES packaging/copyright ${changelog} DESTINATION ${doc_dir})
    # The template of a class list for --import, beside the documents.
    install(FILES docs/导入模板.csv DESTINATION ${doc_dir})
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress_manual_pages.cmake)
endif()
include(CPack)
