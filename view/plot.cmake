# The picture of a program: the page's sources embedded as C++ strings and
# the code that fills them. Included from the top level so that vendra-view
# and vendra-post can both link it.
set(VENDRA_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/page)
set(VENDRA_PAGE_SOURCES ${VENDRA_PAGE_DIR}/plot.html ${VENDRA_PAGE_DIR}/plot.css ${VENDRA_PAGE_DIR}/plot.js)
set(VENDRA_PAGE_CPP ${CMAKE_BINARY_DIR}/generated/plot_page.cpp)
add_custom_command(
  OUTPUT ${VENDRA_PAGE_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VENDRA_PAGE_CPP} -DNAMESPACE=vendra::view::page
          "-DINPUTS=plot_html=${VENDRA_PAGE_DIR}/plot.html|plot_css=${VENDRA_PAGE_DIR}/plot.css|plot_js=${VENDRA_PAGE_DIR}/plot.js"
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${VENDRA_PAGE_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the picture page"
  VERBATIM)

add_library(vendra_plot STATIC ${CMAKE_CURRENT_LIST_DIR}/plot.cpp ${VENDRA_PAGE_CPP})
target_include_directories(vendra_plot PUBLIC ${PROJECT_SOURCE_DIR})
# vendra_json (sim/) is the one JSON library of the host side, cross builds included.
target_link_libraries(vendra_plot PUBLIC vendra_json)

# The picture of a program read back, written whole or not at all.
if(EXISTS ${PROJECT_SOURCE_DIR}/reader/CMakeLists.txt)
  add_library(vendra_picture STATIC ${CMAKE_CURRENT_LIST_DIR}/plot_program.cpp)
  target_link_libraries(vendra_picture PUBLIC vendra_plot vendra_program_checks vendra_reader vendra_sim)
endif()
