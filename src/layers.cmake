# The program's layers, lowest first, one static library each:
#
#   console   the 80x25 screen model and its drawing calls, the key decoder,
#             the presenter and the terminal backend (src/console/)
#   platform  stand-ins for the DOS C library: ending the run, the heap seam,
#             file names and reads (src/platform/)
#   program   the viewer itself (src/*.cpp but main.cpp, the executable's)
#   headless  the key-script backend (src/console/headless.cpp), for tests,
#             fuzz targets and benchmarks only
#
# The one list of the program's sources: the main build and the fuzz build
# both make their libraries here. A layer is its folder, so a new .cpp file is
# picked up where it is put: src/console/ and src/platform/ for those layers,
# src/ and any other folder under it (src/export/, ...) for the program.
# Outside libraries a layer needs are linked where its library is made below.

set(STACKLEAF_SRC ${CMAKE_CURRENT_LIST_DIR})

file(GLOB STACKLEAF_CONSOLE_SOURCES CONFIGURE_DEPENDS ${STACKLEAF_SRC}/console/*.cpp)
list(FILTER STACKLEAF_CONSOLE_SOURCES EXCLUDE REGEX "/console/headless\\.cpp$")
set(STACKLEAF_HEADLESS_SOURCES ${STACKLEAF_SRC}/console/headless.cpp)
file(GLOB STACKLEAF_PLATFORM_SOURCES CONFIGURE_DEPENDS ${STACKLEAF_SRC}/platform/*.cpp)
file(GLOB_RECURSE stackleaf_program_files RELATIVE ${STACKLEAF_SRC} CONFIGURE_DEPENDS ${STACKLEAF_SRC}/*.cpp)
# main.cpp is the executable's own.
list(FILTER stackleaf_program_files EXCLUDE REGEX "^(console/|platform/|main\\.cpp$)")
list(TRANSFORM stackleaf_program_files PREPEND ${STACKLEAF_SRC}/ OUTPUT_VARIABLE STACKLEAF_PROGRAM_SOURCES)

# How the direction console <- platform <- program is held:
# - headers: a lower layer compiles with an include root that holds only its
#   own folder and those below it (links into src/), so including a higher
#   layer's header does not compile;
# - calls: with CHECK, a small executable per layer links every object of the
#   layer and only the layers below it, so calling up does not link.
#
#   stackleaf_add_layers(PREFIX [CHECK] [OPTIONS flag...])
# makes PREFIX_console, PREFIX_platform, PREFIX_program and PREFIX_headless,
# each compiled with OPTIONS.
function(stackleaf_add_layers prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CHECK" "" "OPTIONS")
  set(roots ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-include)
  foreach(layer console platform)
    file(MAKE_DIRECTORY ${roots}/${layer})
  endforeach()
  file(CREATE_LINK ${STACKLEAF_SRC}/console ${roots}/console/console SYMBOLIC)
  file(CREATE_LINK ${STACKLEAF_SRC}/console ${roots}/platform/console SYMBOLIC)
  file(CREATE_LINK ${STACKLEAF_SRC}/platform ${roots}/platform/platform SYMBOLIC)

  add_library(${prefix}_console STATIC ${STACKLEAF_CONSOLE_SOURCES})
  target_include_directories(${prefix}_console PUBLIC ${roots}/console)

  add_library(${prefix}_platform STATIC ${STACKLEAF_PLATFORM_SOURCES})
  target_include_directories(${prefix}_platform PUBLIC ${roots}/platform)
  target_link_libraries(${prefix}_platform PUBLIC ${prefix}_console)

  add_library(${prefix}_program STATIC ${STACKLEAF_PROGRAM_SOURCES})
  target_include_directories(${prefix}_program PUBLIC ${STACKLEAF_SRC})
  # The export modes write pictures as PNG (Debian's libpng-dev).
  find_package(PNG REQUIRED)
  target_link_libraries(${prefix}_program PUBLIC ${prefix}_platform PNG::PNG)

  add_library(${prefix}_headless STATIC ${STACKLEAF_HEADLESS_SOURCES})
  target_include_directories(${prefix}_headless PUBLIC ${roots}/console)
  target_link_libraries(${prefix}_headless PUBLIC ${prefix}_console)

  foreach(layer console platform program headless)
    target_compile_options(${prefix}_${layer} PRIVATE ${arg_OPTIONS})
  endforeach()

  if(arg_CHECK)
    set(main ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-layer-check.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
    foreach(layer console platform program headless)
      add_executable(${prefix}_${layer}_layer ${main})
      target_link_libraries(${prefix}_${layer}_layer PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${prefix}_${layer}>")
    endforeach()
  endif()
endfunction()
