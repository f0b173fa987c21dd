# The include graph between the folders of src/ runs one way. Each folder has a layer; a
# file may include its own folder and folders of lower layers only, never a folder of its
# own layer (sideways) or of a higher one (upwards):
#
#   0 platform                      the seam and the text kit
#   1 machine_format                the machine format: descriptions, names, reader,
#                                   writer
#   1 rows                          the command rows and the effect-parameter rows
#   1 ks notify                     kernel-streaming requests; the notification objects
#   2 sim                           the simulated Windows: the seam and the machine
#                                   format only, and only exports/ includes it
#   2 capture                       machine capture: the seam, ks and the machine format
#   2 reference                     the rows as data only
#   2 frame                         the library's state and log
#   3 driver                        the vendor driver's channel
#   4 devices                       the device lists
#   5 handler                       the handler kit and the handlers' declarations
#   6 commands features media       the command families and the media exports' code
#   7 dispatch                      the dispatcher and its tables
#   8 trace                         the call trace of the exports
#   9 exports                       the exports (exports/sim: the simulation's controls
#                                   that touch the library as well)
#
# The public headers (include/, named without a folder) may be included anywhere but in
# the simulated system, which includes only its own controls' header (kovra_sim.h).
# KNOWN_EXCEPTIONS lists the edges against the order that are still there, each as
# "file|included header"; an exception that no longer occurs is reported as well, so that
# the list shrinks with the code. None is left.
#
#   cmake -DSOURCE_DIR=<root> -P check_layers.cmake
# SOURCE_DIR holds src/. With -DNO_EXCEPTIONS=ON the list is taken as empty (the check's
# own test runs it over a small tree). Included with KOVRA_LAYERS_ONLY set, it only sets
# KOVRA_LAYERS and rank_<folder> (each folder's layer): the link-time check reads the order
# from here.

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR AND NOT KOVRA_LAYERS_ONLY)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

set(KOVRA_LAYERS
  platform=0 machine_format=1 rows=1 ks=1 notify=1 sim=2 capture=2 reference=2 frame=2
  driver=3 devices=4 handler=5 commands=6 features=6 media=6 dispatch=7 trace=8 exports=9)

set(KNOWN_EXCEPTIONS "")
if(NO_EXCEPTIONS)
  set(KNOWN_EXCEPTIONS "")
endif()

foreach(entry IN LISTS KOVRA_LAYERS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 rank)
  set(rank_${folder} ${rank})
endforeach()

# The link-time check (check_link_layers.cmake) includes this file for the order alone.
if(KOVRA_LAYERS_ONLY)
  return()
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.def" "${SOURCE_DIR}/src/*.in")
list(SORT sources)

set(violations "")
set(seen_exceptions "")
set(edges 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^src/([^/]+)/" _ "${source}")
  set(from "${CMAKE_MATCH_1}")
  if(from STREQUAL "")
    continue()  # a file of src/ itself (kovra.def)
  endif()
  if(NOT DEFINED rank_${from})
    list(APPEND violations "${source}: folder src/${from} has no layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(NOT header MATCHES "/")
      # A public header of include/: the library's own interface, which the simulated
      # system does not know either (it knows only kovra_sim.h, its controls' interface).
      if(from STREQUAL "sim" AND header MATCHES "^kovra" AND NOT header STREQUAL "kovra_sim.h")
        list(APPEND violations "${source} includes the library's interface (${header}), which the simulated system may not")
      endif()
      continue()
    endif()
    string(REGEX MATCH "^([^/]+)/" _ "${header}")
    set(to "${CMAKE_MATCH_1}")
    math(EXPR edges "${edges} + 1")
    if(to STREQUAL from)
      continue()
    endif()
    set(edge "${source}|${header}")
    if(NOT DEFINED rank_${to})
      set(problem "includes ${header}, of a folder with no layer")
    elseif(to STREQUAL "sim" AND NOT from STREQUAL "exports")
      set(problem "includes the simulated system (${header}), which only exports/ may include")
    elseif(rank_${to} GREATER rank_${from})
      set(problem "includes ${header}: ${from} (layer ${rank_${from}}) reaches up to ${to} (layer ${rank_${to}})")
    elseif(rank_${to} EQUAL rank_${from})
      set(problem "includes ${header}: ${from} reaches sideways to ${to} (both layer ${rank_${to}})")
    else()
      continue()
    endif()
    if(edge IN_LIST KNOWN_EXCEPTIONS)
      list(APPEND seen_exceptions "${edge}")
    else()
      list(APPEND violations "${source} ${problem}")
    endif()
  endforeach()
endforeach()

foreach(exception IN LISTS KNOWN_EXCEPTIONS)
  if(NOT exception IN_LIST seen_exceptions)
    list(APPEND violations "known exception no longer occurs (remove it from the list): ${exception}")
  endif()
endforeach()

list(LENGTH sources file_count)
list(LENGTH seen_exceptions exception_count)
foreach(exception IN LISTS seen_exceptions)
  string(REPLACE "|" " -> " shown "${exception}")
  message(STATUS "known exception: ${shown}")
endforeach()
if(violations)
  foreach(violation IN LISTS violations)
    message("layer violation: ${violation}")
  endforeach()
  list(LENGTH violations count)
  message(FATAL_ERROR "check_layers: ${count} edge(s) against the order in ${file_count} files")
endif()
message(STATUS "check_layers: ${file_count} files, ${edges} folder includes, none against the order "
  "(${exception_count} known exception(s))")
