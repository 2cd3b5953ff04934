# The program's layers, lowest first, one static library each:
#
#   text      code pages and UTF-8: what a byte shows as (src/text/)
#   platform  stand-ins for the DOS C library: ending the run, the heap seam,
#             file names and reads (src/platform/)
#   console   the 80x25 screen model and its drawing calls, the key decoder,
#             the presenter and the terminal backend (src/console/)
#   deck      card files read: header, index, card layouts, texts and
#             pictures; it knows no screen (src/deck/)
#   export    the export modes, over the deck library alone (src/export/)
#   viewer    the full-screen viewer (src/viewer/)
#   program   what the executable starts from (src/*.cpp but main.cpp)
#   headless  the key-script backend (src/console/headless.cpp), for tests,
#             fuzz targets and benchmarks only
#
# Each layer uses only the layers named after USES below, never one above
# it; console and deck sit side by side, neither knowing the other, and so
# do export and viewer.
#
# The one list of the program's sources: the main build and the fuzz build
# both make their libraries here. A layer is its folder, so a new .cpp file
# is picked up where it is put. Outside libraries a layer needs are linked
# where its library is made below.

set(STACKLEAF_SRC ${CMAKE_CURRENT_LIST_DIR})

# layer  folder  layers it uses (each with those it uses in turn)
set(STACKLEAF_LAYERS text platform console deck export viewer)
set(stackleaf_uses_text "")
set(stackleaf_uses_platform "")
set(stackleaf_uses_console text platform)
set(stackleaf_uses_deck text platform)
set(stackleaf_uses_export deck text platform)
set(stackleaf_uses_viewer console deck text platform)

foreach(layer ${STACKLEAF_LAYERS})
  file(GLOB STACKLEAF_${layer}_SOURCES CONFIGURE_DEPENDS ${STACKLEAF_SRC}/${layer}/*.cpp)
endforeach()
list(FILTER STACKLEAF_console_SOURCES EXCLUDE REGEX "/console/headless\\.cpp$")
set(STACKLEAF_headless_SOURCES ${STACKLEAF_SRC}/console/headless.cpp)
file(GLOB STACKLEAF_program_SOURCES CONFIGURE_DEPENDS ${STACKLEAF_SRC}/*.cpp)
# main.cpp is the executable's own.
list(FILTER STACKLEAF_program_SOURCES EXCLUDE REGEX "/main\\.cpp$")

# How the direction is held:
# - headers: a layer compiles with an include root that holds links to its
#   own folder and those of the layers it uses, no others, so including a
#   header of a layer above or beside it does not compile;
# - calls: with CHECK, a small executable per layer links every object of the
#   layer and only the layers it uses, so calling up or across does not link.
#
#   stackleaf_add_layers(PREFIX [CHECK] [OPTIONS flag...])
# makes PREFIX_text, PREFIX_platform, ..., PREFIX_program and PREFIX_headless,
# each compiled with OPTIONS.
function(stackleaf_add_layers prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CHECK" "" "OPTIONS")
  set(roots ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-include)
  foreach(layer ${STACKLEAF_LAYERS})
    file(MAKE_DIRECTORY ${roots}/${layer})
    foreach(seen ${layer} ${stackleaf_uses_${layer}})
      file(CREATE_LINK ${STACKLEAF_SRC}/${seen} ${roots}/${layer}/${seen} SYMBOLIC)
    endforeach()
    add_library(${prefix}_${layer} STATIC ${STACKLEAF_${layer}_SOURCES})
    target_include_directories(${prefix}_${layer} PUBLIC ${roots}/${layer})
    foreach(used ${stackleaf_uses_${layer}})
      target_link_libraries(${prefix}_${layer} PUBLIC ${prefix}_${used})
    endforeach()
  endforeach()
  # The export modes write pictures as PNG (Debian's libpng-dev).
  find_package(PNG REQUIRED)
  target_link_libraries(${prefix}_export PUBLIC PNG::PNG)
  # The console draws pictures through libchafa (Debian's libchafa-dev, with
  # libglib2.0-dev): compiled against its headers, which come in as the
  # system's, and loaded with dlopen when a picture is first drawn
  # (console/chafaload.cpp), never linked.
  if(NOT DEFINED CHAFA_FOUND)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CHAFA REQUIRED chafa)
  endif()
  target_include_directories(${prefix}_console SYSTEM PRIVATE ${CHAFA_INCLUDE_DIRS})
  target_compile_options(${prefix}_console PRIVATE ${CHAFA_CFLAGS_OTHER})
  target_link_libraries(${prefix}_console PUBLIC ${CMAKE_DL_LIBS})

  add_library(${prefix}_program STATIC ${STACKLEAF_program_SOURCES})
  target_include_directories(${prefix}_program PUBLIC ${STACKLEAF_SRC})
  target_link_libraries(${prefix}_program PUBLIC ${prefix}_viewer ${prefix}_export)
  # --version: the version is set once, in project(VERSION).
  target_compile_definitions(${prefix}_program PRIVATE STACKLEAF_VERSION="${PROJECT_VERSION}")

  add_library(${prefix}_headless STATIC ${STACKLEAF_headless_SOURCES})
  target_include_directories(${prefix}_headless PUBLIC ${roots}/console)
  target_link_libraries(${prefix}_headless PUBLIC ${prefix}_console)

  set(all ${STACKLEAF_LAYERS} program headless)
  foreach(layer ${all})
    target_compile_options(${prefix}_${layer} PRIVATE ${arg_OPTIONS})
  endforeach()

  if(arg_CHECK)
    set(main ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-layer-check.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
    foreach(layer ${all})
      add_executable(${prefix}_${layer}_layer ${main})
      target_link_libraries(${prefix}_${layer}_layer PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${prefix}_${layer}>")
    endforeach()
  endif()
endfunction()
