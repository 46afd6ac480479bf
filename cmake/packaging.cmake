# What the packages hold, and CPack's settings (scripts/package.sh makes them).
#   Linux: vendra-VERSION-linux-ARCH.tar.gz and vendra_VERSION_ARCH.deb with
#     lib/vendra/libvendra.so and lib/vendra/vendra-post side by side (the
#     command loads the plug-in beside itself, through the link in bin/),
#     vendra-view, compressed man pages made from the --help texts, the docs
#     and examples, the copyright and changelog.
#   Windows: vendra-VERSION-win32.zip, the shop's kit: vendra.dll,
#     vendra-view.exe, the install note, the docs as HTML pages, the examples
#     and the copyright; never the simulated host (packaging/INSTALL-windows.txt
#     says why).
# Every doc's links point at what the package holds (cmake/package_docs.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake)
file(GLOB VENDRA_DOC_PAGES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
file(GLOB VENDRA_DOC_IMAGES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/images/*.png ${PROJECT_SOURCE_DIR}/docs/images/*.svg)
file(GLOB VENDRA_EXAMPLE_FILES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.json ${PROJECT_SOURCE_DIR}/examples/*.nc)

set(CPACK_PACKAGE_NAME vendra)
set(CPACK_PACKAGE_VENDOR vendra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NC post-processor plug-in for a turret punch press, with its simulated host")
set(CPACK_PACKAGE_DESCRIPTION
  "vendra writes the NC programs of one turret punch press: its G and M codes,
number formats, tool table and special tooling functions. The CAM host loads
it as vendra.dll on Windows; this package holds its Linux build, libvendra.so.
.
vendra-post posts a nest file through the plug-in as the CAM host does, and
vendra-view reads a program back: what it makes the machine do, its checks
against the sheet, the table and the clamps, every difference from the nest it
came from, and its picture as a page for any browser.")
# No mail address yet: a domain that cannot be reached, not one that bounces.
set(CPACK_PACKAGE_CONTACT "vendra team <vendra@vendra.invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(VENDRA_DOC_FORM html)
  install(TARGETS vendra vendra-view RUNTIME DESTINATION .)
  vendra_ship(text packaging/INSTALL-windows.txt INSTALL.txt)
  vendra_ship(text packaging/copyright COPYRIGHT.txt)
  vendra_ship(page README.md docs/README.html)
  foreach(page ${VENDRA_DOC_PAGES})
    cmake_path(GET page STEM name)
    vendra_ship(page ${page} docs/${name}.html)
  endforeach()
  set(VENDRA_IMAGE_PLACE docs/images)
  set(VENDRA_EXAMPLE_PLACE examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vendra-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(VENDRA_DOC_FORM md)
  set(VENDRA_LIBEXEC lib/vendra)
  set(VENDRA_DOC_DIR share/doc/vendra)
  install(TARGETS vendra LIBRARY DESTINATION ${VENDRA_LIBEXEC})
  install(TARGETS vendra-post RUNTIME DESTINATION ${VENDRA_LIBEXEC})
  # /proc/self/exe names the file behind the link: the plug-in is found
  # beside it, wherever the tree is unpacked.
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${VENDRA_LIBEXEC}/vendra-post
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/vendra-post\" SYMBOLIC)")
  install(TARGETS vendra-view RUNTIME DESTINATION bin)
  vendra_ship(page README.md ${VENDRA_DOC_DIR}/README.md)
  foreach(page ${VENDRA_DOC_PAGES})
    cmake_path(GET page FILENAME name)
    vendra_ship(page ${page} ${VENDRA_DOC_DIR}/${name})
  endforeach()
  vendra_ship(file packaging/copyright ${VENDRA_DOC_DIR}/copyright)
  vendra_ship(file packaging/lintian-overrides share/lintian/overrides/vendra)
  set(VENDRA_IMAGE_PLACE ${VENDRA_DOC_DIR}/images)
  set(VENDRA_EXAMPLE_PLACE ${VENDRA_DOC_DIR}/examples)

  # Compressed as Debian has them (gzip -n: no name or time inside): the
  # man pages from each program's --help and --version, with the examples
  # and the cross references of packaging/PROGRAM.h2m, and the changelog.
  find_program(VENDRA_HELP2MAN help2man REQUIRED)
  find_program(VENDRA_GZIP gzip REQUIRED)
  set(VENDRA_MAN_NAME_vendra-post "post a nest through the vendra plug-in as the CAM host does")
  set(VENDRA_MAN_NAME_vendra-view "read a vendra NC program back")
  set(compressed)
  foreach(program vendra-post vendra-view)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(include ${PROJECT_SOURCE_DIR}/packaging/${program}.h2m)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${VENDRA_HELP2MAN} --no-info --no-discard-stderr --section=1
              "--name=${VENDRA_MAN_NAME_${program}}" "--source=vendra ${PROJECT_VERSION}"
              --include=${include} --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${VENDRA_GZIP} -9nf ${page}
      DEPENDS ${program} ${include}
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND compressed ${page}.gz)
  endforeach()
  set(changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/man/changelog
    COMMAND ${VENDRA_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Changelog"
    VERBATIM)
  add_custom_target(vendra_man_pages ALL DEPENDS ${compressed} ${changelog})
  install(FILES ${compressed} DESTINATION share/man/man1)
  install(FILES ${changelog} DESTINATION ${VENDRA_DOC_DIR})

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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, zlib1g (>= 1:1.2.0)")
endif()
foreach(image ${VENDRA_DOC_IMAGES})
  cmake_path(GET image FILENAME name)
  vendra_ship(file ${image} ${VENDRA_IMAGE_PLACE}/${name})
endforeach()
foreach(example ${VENDRA_EXAMPLE_FILES})
  cmake_path(GET example FILENAME name)
  vendra_ship(file ${example} ${VENDRA_EXAMPLE_PLACE}/${name})
endforeach()
vendra_ship_all()

include(CPack)

# The .deb unpacked into a scratch folder and run from there, and lintian on
# it; not on a sanitizer build's, which is no package that ships (another
# compiler, no hardening of its own).
if(VENDRA_TESTS AND NOT CMAKE_CROSSCOMPILING)
  if(VENDRA_SANITIZE)
    set(lint no-lint)
  else()
    set(lint lint)
  endif()
  add_test(NAME package_deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_deb.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${lint})
endif()
