# What the packages hold, and CPack's settings (scripts/package.sh makes them).
#   Linux: vendra-VERSION-linux-ARCH.tar.gz and vendra_VERSION_ARCH.deb with
#     lib/vendra/libvendra.so and lib/vendra/vendra-post side by side (the
#     command loads the plug-in beside itself, through the link in bin/),
#     vendra-view, man pages made from the --help texts, the docs.
#   Windows: vendra-VERSION-win32.zip with vendra.dll, the install note and
#     the docs; never the simulated host.
set(VENDRA_DOCS ${PROJECT_SOURCE_DIR}/README.md)
file(GLOB VENDRA_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(APPEND VENDRA_DOCS ${VENDRA_DOC_PAGES})

set(CPACK_PACKAGE_NAME vendra)
set(CPACK_PACKAGE_VENDOR vendra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NC post-processor plug-in for a turret punch press, with its simulated host")
set(CPACK_PACKAGE_CONTACT "vendra team <vendra@localhost>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS vendra RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/INSTALL-windows.txt DESTINATION . RENAME INSTALL.txt)
  install(FILES ${VENDRA_DOCS} DESTINATION docs)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vendra-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(VENDRA_LIBEXEC lib/vendra)
  install(TARGETS vendra LIBRARY DESTINATION ${VENDRA_LIBEXEC})
  install(TARGETS vendra-post RUNTIME DESTINATION ${VENDRA_LIBEXEC})
  # /proc/self/exe names the file behind the link: the plug-in is found
  # beside it, wherever the tree is unpacked.
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${VENDRA_LIBEXEC}/vendra-post
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/vendra-post\" SYMBOLIC)")
  set(VENDRA_MAN_PROGRAMS vendra-post vendra-view)
  set(VENDRA_MAN_NAME_vendra-post "post a nest through the vendra plug-in as the CAM host does")
  set(VENDRA_MAN_NAME_vendra-view "read a vendra NC program back")
  install(TARGETS vendra-view RUNTIME DESTINATION bin)
  install(FILES ${VENDRA_DOCS} DESTINATION share/doc/vendra)
  file(GLOB VENDRA_EXAMPLE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.json
       ${PROJECT_SOURCE_DIR}/examples/*.nc)
  install(FILES ${VENDRA_EXAMPLE_FILES} DESTINATION share/doc/vendra/examples)

  # Man pages from each program's --help and --version.
  find_program(VENDRA_HELP2MAN help2man)
  if(VENDRA_HELP2MAN)
    set(pages)
    foreach(program ${VENDRA_MAN_PROGRAMS})
      set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${VENDRA_HELP2MAN} --no-info --no-discard-stderr --section=1
                "--name=${VENDRA_MAN_NAME_${program}}" --output=${page} $<TARGET_FILE:${program}>
        DEPENDS ${program}
        COMMENT "Man page of ${program}"
        VERBATIM)
      list(APPEND pages ${page})
    endforeach()
    add_custom_target(vendra_man_pages ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION share/man/man1)
  else()
    message(STATUS "help2man not found: the packages go without man pages (scripts/setup.sh installs it)")
  endif()

  set(CPACK_GENERATOR "TGZ;DEB")
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VENDRA_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT VENDRA_DEB_ARCH)
    set(VENDRA_DEB_ARCH amd64)
  endif()
  set(CPACK_PACKAGE_FILE_NAME vendra-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-options.cmake)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VENDRA_DEB_ARCH})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
endif()

include(CPack)

# The .deb unpacked into a scratch folder and run from there.
if(VENDRA_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME package_deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_deb.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
endif()
