# cmake -DSOURCE=<tree> -DLAYER=<folder> -DUMBRELLA=<header> -P CheckUmbrella.cmake
#
# Fails unless every header of the layer is either included by its umbrella
# header or named in the umbrella's comment of headers left out ("//   path"
# with a path of the layer; a path ending in "/" names a whole folder), and
# unless every name there is a header or folder that exists. Run as a test,
# so a header added and forgotten is noticed without reconfiguring.

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE LAYER UMBRELLA)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckUmbrella.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${SOURCE}/${UMBRELLA}" lines)
set(included "")
set(leftOut "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#include \"([^\"]+)\"")
    list(APPEND included "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^//[ ]+(${LAYER}/[^ ]+)")
    list(APPEND leftOut "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(faults "")
foreach(name IN LISTS leftOut)
  if(NOT EXISTS "${SOURCE}/${name}")
    list(APPEND faults "${name} is named as left out but does not exist")
  endif()
endforeach()
foreach(name IN LISTS included)
  if(NOT name MATCHES "^${LAYER}/")
    list(APPEND faults "${name} is not a header of ${LAYER}")
  elseif(name IN_LIST leftOut)
    list(APPEND faults "${name} is both included and named as left out")
  endif()
endforeach()

file(GLOB_RECURSE headers RELATIVE "${SOURCE}" "${SOURCE}/${LAYER}/*.h")
list(SORT headers)
foreach(header IN LISTS headers)
  if(header STREQUAL UMBRELLA OR header IN_LIST included OR header IN_LIST leftOut)
    continue()
  endif()
  set(covered FALSE)
  foreach(name IN LISTS leftOut)
    string(LENGTH "${name}" length)
    string(SUBSTRING "${header}" 0 ${length} start)
    if(name MATCHES "/$" AND start STREQUAL name)
      set(covered TRUE)
    endif()
  endforeach()
  if(NOT covered)
    list(APPEND faults "${header} is neither included by ${UMBRELLA} nor named there as left out")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${UMBRELLA}:\n  ${text}")
endif()
list(LENGTH headers count)
message(STATUS "${UMBRELLA}: all ${count} headers of ${LAYER} accounted for")
