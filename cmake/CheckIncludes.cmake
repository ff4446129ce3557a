# Keeps the layers apart (docs/architecture.md): run by the build with
#   cmake -DSOURCE_DIR=<src> -DSTAMP=<file> -P CheckIncludes.cmake
# and fails it, naming each include that crosses a layer the wrong way.
#
#   core                      core only
#   platform                  core, platform
#   plugin settings report    core, platform and each other (the logic)
#   gridexport
#   engine                    core, platform, engine
#   ui                        core, platform, engine, ui
#   backends/<name>           core, platform, ui, engine, its own folder
#   host                      anything: it wires the backends to the logic
cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(logic plugin settings report gridexport)
set(allowed_core core)
set(allowed_platform core platform)
foreach(area IN LISTS logic)
  set(allowed_${area} core platform tarvonel ${logic})
endforeach()
set(allowed_engine core platform engine)
set(allowed_ui core platform engine ui)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(file IN LISTS sources)
  string(REGEX MATCH "^[^/]+" area "${file}")
  if(area STREQUAL "host")
    continue()
  endif()
  if(area STREQUAL "backends")
    string(REGEX MATCH "^backends/[^/]+" area "${file}")
    set(allowed core platform ui engine ${area})
    set(why "a backend includes only core, platform, ui, engine and its own folder, never another backend: \
move what both need into ui/ or engine/, or let the host wire them")
  elseif(DEFINED allowed_${area})
    set(allowed ${allowed_${area}})
    list(JOIN allowed ", " list)
    set(why "${area}/ includes only ${list}: a backend is reached through a platform interface that the host fills")
  else()
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
    if(NOT target MATCHES "/")
      continue()  # a header beside the file
    endif()
    string(REGEX MATCH "^[^/]+" top "${target}")
    if(top STREQUAL "backends")
      string(REGEX MATCH "^backends/[^/]+" top "${target}")
    endif()
    if(NOT top IN_LIST allowed)
      string(APPEND faults "src/${file}: includes \"${target}\": ${why}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message("${faults}")
  message(FATAL_ERROR "Includes cross the layers: see docs/architecture.md")
endif()
file(TOUCH ${STAMP})
