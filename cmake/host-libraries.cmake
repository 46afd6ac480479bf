# The packaged header-only libraries of the host side: vendra_json (nlohmann
# JSON and rapidjson, the one JSON library of every room) and vendra_cli11.
if(CMAKE_CROSSCOMPILING)
  # The build machine's headers: only their own folders, so that no other
  # header of the build machine reaches a cross build.
  find_path(VENDRA_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(VENDRA_RAPIDJSON_DIR rapidjson/reader.h PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${VENDRA_NLOHMANN_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann-include)
  file(COPY ${VENDRA_RAPIDJSON_DIR}/rapidjson DESTINATION ${CMAKE_BINARY_DIR}/nlohmann-include)
  add_library(vendra_json INTERFACE)
  target_include_directories(vendra_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/nlohmann-include)

  find_path(VENDRA_CLI11_DIR CLI/CLI.hpp PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${VENDRA_CLI11_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11-include)
  add_library(vendra_cli11 INTERFACE)
  target_include_directories(vendra_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11-include)
else()
  find_package(nlohmann_json 3 REQUIRED)
  # The streaming parser of the nest reader: headers only.
  find_package(RapidJSON REQUIRED)
  add_library(vendra_json INTERFACE)
  target_link_libraries(vendra_json INTERFACE nlohmann_json::nlohmann_json)
  target_include_directories(vendra_json SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})

  find_package(CLI11 2 CONFIG REQUIRED)
  add_library(vendra_cli11 INTERFACE)
  target_link_libraries(vendra_cli11 INTERFACE CLI11::CLI11)
endif()
