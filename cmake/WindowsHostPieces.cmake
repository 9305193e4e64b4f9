# What the Windows cross build takes from the Linux host: header-only and source-only packages
# that Debian installs for its own compiler.

# nlohmann-json is headers only. The cross compiler sees that one folder, never the rest of the
# host's /usr/include.
set(TOT_HOST_JSON_DIR /usr/include/nlohmann CACHE PATH "nlohmann-json's header folder on the host")
if(NOT EXISTS ${TOT_HOST_JSON_DIR}/json.hpp)
  message(FATAL_ERROR "nlohmann-json headers not found in ${TOT_HOST_JSON_DIR} (nlohmann-json3-dev)")
endif()
set(tot_json_root ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${tot_json_root})
file(CREATE_LINK ${TOT_HOST_JSON_DIR} ${tot_json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${tot_json_root})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from the source Debian's libgtest-dev ships, built with the cross compiler.
if(TOT_BUILD_TESTS OR TOT_BUILD_BENCH)
  set(TOT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source on the host")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
