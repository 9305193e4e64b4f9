# Warnings, sanitizers and the helpers every subsystem uses to declare its targets.

add_library(tot_warnings INTERFACE)
target_compile_options(tot_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wmissing-declarations -Wnull-dereference -Wcast-align -Wimplicit-fallthrough
  -Wformat=2 -Wundef)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false positives for std::vector/std::string internals at -O2 and above.
  target_compile_options(tot_warnings INTERFACE -Wno-stringop-overflow -Wno-array-bounds
    -Wno-restrict -Wno-maybe-uninitialized)
endif()

# Warnings stop the build in the presets and CI, where the compiler is known; a packager's build
# with another compiler version must not fail on a warning that version adds.
if(TOT_WARNINGS_AS_ERRORS)
  target_compile_options(tot_warnings INTERFACE -Werror)
endif()

if(TOT_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang adds the integer checks: signed overflow, shifts and division by zero. Unsigned
    # wrap-around and implicit conversions are well defined and used on purpose (the wrapping
    # book clock, hashes, byte packing), so those checks stay off.
    set(tot_sanitizers address,undefined,pointer-overflow,integer)
    set(tot_unsanitized -fno-sanitize=unsigned-integer-overflow,unsigned-shift-base,implicit-conversion)
  else()
    set(tot_sanitizers address,undefined)
    set(tot_unsanitized "")
  endif()
  add_compile_options(-fsanitize=${tot_sanitizers} ${tot_unsanitized} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${tot_sanitizers} ${tot_unsanitized})
endif()

if(TOT_THREAD_SANITIZE)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TOT_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "fuzz targets need clang (use the 'fuzz' preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# tot_library(<name> SOURCES ... HEADERS ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem; includes are rooted at src/ ("formats/archive.h").
function(tot_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_HEADERS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} tot_warnings)
  if(TOT_HEADER_CHECK AND ARG_HEADERS)
    set(check_sources "")
    foreach(header IN LISTS ARG_HEADERS)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      string(MAKE_C_IDENTIFIER "${rel}" ident)
      set(check_file ${CMAKE_BINARY_DIR}/header_check/${ident}.cpp)
      file(CONFIGURE OUTPUT ${check_file}
           CONTENT "#include \"${rel}\"\n#include \"${rel}\"\n")
      list(APPEND check_sources ${check_file})
    endforeach()
    add_library(${name}_header_check OBJECT ${check_sources})
    target_link_libraries(${name}_header_check PRIVATE ${name} tot_warnings)
  endif()
endfunction()

# tot_executable(<name> SOURCES ... DEPS ...)
function(tot_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tot_warnings)
endfunction()
