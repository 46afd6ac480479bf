# vendra.dll: PE32, one export, every host symbol imported by name from
# KORVANEX.exe. Included for the `vendra` target on Windows builds.

# Import library for KORVANEX.exe, built from the checked-in module
# definition so that the DLL links without (or before) the host program.
set(VENDRA_HOST_DEF ${CMAKE_CURRENT_SOURCE_DIR}/host/korvanex.def)
set(VENDRA_HOST_IMPORTS ${CMAKE_BINARY_DIR}/libkorvanex.a)
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()
add_custom_command(OUTPUT ${VENDRA_HOST_IMPORTS}
  COMMAND ${CMAKE_DLLTOOL} --input-def ${VENDRA_HOST_DEF} --dllname KORVANEX.exe
          --output-lib ${VENDRA_HOST_IMPORTS}
  DEPENDS ${VENDRA_HOST_DEF}
  COMMENT "Import library for KORVANEX.exe"
  VERBATIM)
add_custom_target(korvanex_imports DEPENDS ${VENDRA_HOST_IMPORTS})
add_dependencies(vendra korvanex_imports)

set_target_properties(vendra PROPERTIES
  PREFIX ""
  OUTPUT_NAME vendra
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS "${VENDRA_HOST_IMPORTS};${VENDRA_HOST_DEF}")
target_link_libraries(vendra PRIVATE ${VENDRA_HOST_IMPORTS})
# Only the explicitly exported entry point: no auto-export of the rest, no
# runtime DLLs (libgcc, libstdc++) beside the plug-in, and every host symbol
# resolved against KORVANEX.exe at link time. Without auto-import a host
# variable referenced without dllimport fails the link instead of being
# patched at load time.
target_link_options(vendra PRIVATE
  -static -static-libgcc -static-libstdc++
  -Wl,--exclude-all-symbols -Wl,--no-undefined -Wl,--disable-auto-import)

# The Windows form of the number probe (its Linux form comes with the tests).
if(VENDRA_TESTS)
  add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()

# The version resource: file and product version, description.
enable_language(RC)
target_sources(vendra PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/vendra.rc)
target_include_directories(vendra PRIVATE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(vendra vendra_version_header)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/cmake/vendra.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/vendra/version.h)
