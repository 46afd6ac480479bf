# vendra_version: the generated header vendra/version.h (VENDRA_VERSION,
# VENDRA_COMMIT) for every program that reports its version.
set(VENDRA_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/vendra/version.h)
add_custom_target(vendra_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${VENDRA_VERSION_HEADER}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/version.cmake
  BYPRODUCTS ${VENDRA_VERSION_HEADER}
  COMMENT "Version header"
  VERBATIM)
add_library(vendra_version INTERFACE)
target_include_directories(vendra_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(vendra_version vendra_version_header)
