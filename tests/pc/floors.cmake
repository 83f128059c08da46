# pc's floors (cmake/layers.cmake): a floor's view shows its own headers and
# not those of the floor above, and no file of pc reaches round the views
# by a path of its own ("../").
#   cmake -DCXX=... -DVIEWS=build/include_views -DSOURCE=... -P floors.cmake
set(pairs
    video:synth/opl2.h synth:record/recorder.h record:machine/machine.h
    machine:devices/capture.h bios:dos/dos_internal.h runtime:host/hosts.h host:start/boot.h)
set(probe ${VIEWS}/floor_probe.cpp)
set(failures 0)
foreach(pair ${pairs})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 below)
  list(GET pair 1 header)
  string(REGEX REPLACE "/.*" "" above ${header})
  file(WRITE ${probe} "#include \"pc/${header}\"\n")
  foreach(floor ${below} ${above})
    execute_process(
        COMMAND ${CXX} -std=c++20 -fsyntax-only -I${VIEWS}/${floor} -I${SOURCE}/pc/include ${probe}
        RESULT_VARIABLE result ERROR_VARIABLE out OUTPUT_QUIET)
    if(floor STREQUAL below AND (result EQUAL 0 OR NOT out MATCHES "No such file"))
      message(SEND_ERROR "floor ${below} sees pc/${header}, a header of the floor above: ${out}")
      math(EXPR failures "${failures} + 1")
    elseif(floor STREQUAL above AND NOT result EQUAL 0)
      message(SEND_ERROR "floor ${above} does not compile its own pc/${header}: ${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
file(REMOVE ${probe})
file(GLOB_RECURSE sources ${SOURCE}/pc/*.cpp ${SOURCE}/pc/*.h)
foreach(f ${sources})
  file(STRINGS ${f} around REGEX "^#include \"\\.\\./")
  if(around)
    message(SEND_ERROR "${f} includes by a path of its own: ${around}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} breaches of the floors")
endif()
