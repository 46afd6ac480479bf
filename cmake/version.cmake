# Writes the version header: the project's version and the commit it is
# built from. Run at every build (cmake -P), so that the commit named is the
# one built, not the one configured; the header changes only when they do.
#   -DSOURCE_DIR= -DOUTPUT= -DVERSION=x.y.z
set(VENDRA_VERSION ${VERSION})
string(REPLACE "." ";" parts ${VERSION})
list(GET parts 0 VENDRA_VERSION_MAJOR)
list(GET parts 1 VENDRA_VERSION_MINOR)
list(GET parts 2 VENDRA_VERSION_PATCH)

set(VENDRA_COMMIT unknown)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit)
    set(VENDRA_COMMIT ${commit})
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} diff --quiet HEAD --
      RESULT_VARIABLE dirty ERROR_QUIET)
    if(dirty)
      string(APPEND VENDRA_COMMIT "-modified")
    endif()
  endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${OUTPUT} @ONLY)
