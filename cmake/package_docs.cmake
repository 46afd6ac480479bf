# What a package holds beside the programs: the docs, the examples, the
# notes. Each file is named once with its place in the package,
#   vendra_ship(KIND SOURCE PLACE)
#     page  a Markdown page of the tree, its links pointed at the package's
#           files (as HTML with VENDRA_DOC_FORM html)
#     text  a plain text, with CR LF line ends
#     file  copied as it is
# SOURCE is relative to the project's folder, PLACE to the package's root
# (the install prefix). vendra_ship_all() then makes the pages and installs
# everything; cmake/doc_page.cmake makes one page.
set(VENDRA_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
set_property(GLOBAL PROPERTY VENDRA_SHIPPED "")

function(vendra_ship kind source place)
  set_property(GLOBAL APPEND PROPERTY VENDRA_SHIPPED "${kind}|${source}|${place}")
endfunction()

function(vendra_ship_all)
  get_property(shipped GLOBAL PROPERTY VENDRA_SHIPPED)
  # Every file's place, for the links of every page.
  set(map "")
  foreach(entry ${shipped})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 source)
    list(GET parts 2 place)
    string(APPEND map "set(\"VENDRA_SHIPPED_${source}\" \"${place}\")\n")
  endforeach()
  set(map_file ${VENDRA_SHIPPED_DIR}/places.cmake)
  file(CONFIGURE OUTPUT ${map_file} CONTENT "${map}" @ONLY)

  set(made "")
  set(form ${VENDRA_DOC_FORM})
  set(tool_args "")
  if(form STREQUAL "html")
    find_program(VENDRA_CMARK cmark-gfm REQUIRED)
    set(tool_args -DCMARK=${VENDRA_CMARK} -DSTYLE=${PROJECT_SOURCE_DIR}/packaging/docs.css)
  endif()
  foreach(entry ${shipped})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 kind)
    list(GET parts 1 source)
    list(GET parts 2 place)
    cmake_path(GET place PARENT_PATH destination)
    if(destination STREQUAL "")
      set(destination .)
    endif()
    cmake_path(GET place FILENAME name)
    if(kind STREQUAL "file")
      install(FILES ${PROJECT_SOURCE_DIR}/${source} DESTINATION "${destination}" RENAME ${name})
      continue()
    endif()
    set(page_form text)
    if(kind STREQUAL "page")
      set(page_form ${form})
    endif()
    set(output ${VENDRA_SHIPPED_DIR}/${place})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DPAGE=${source} -DINSTALLED=${place}
              -DMAP=${map_file} -DFORM=${page_form} -DOUTPUT=${output} ${tool_args}
              -P ${PROJECT_SOURCE_DIR}/cmake/doc_page.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${map_file} ${PROJECT_SOURCE_DIR}/cmake/doc_page.cmake
              ${PROJECT_SOURCE_DIR}/packaging/docs.css
      COMMENT "Package page ${place}"
      VERBATIM)
    list(APPEND made ${output})
    install(FILES ${output} DESTINATION "${destination}")
  endforeach()
  add_custom_target(vendra_shipped_pages ALL DEPENDS ${made})
endfunction()
