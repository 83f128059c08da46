# pc is built in floors, each a folder of pc/, from the frame and the
# synthesizer at the bottom to the start-up on top:
#
#   video    frames, the renderer every host draws with, the character set
#   synth    the OPL2 chip, the resampler, the speaker's beep, WAV output,
#            the card's sink interface
#   record   captures (PNG, animated PNG, video through a loaded module)
#   machine  the machine's state, one struct per device; the settings; the
#            host boundary (host.h)
#   devices  the clock and the beam, VGA, PIT, OPL ports, memory
#   bios     the BIOS's services, its timer interrupt and ROM fonts, the
#            keyboard buffer, the mouse driver
#   dos      DOS: drives, files, the console, the command line
#   runtime  the run-time library the programs were written against
#   host     the hosts: window, terminal, headless, web, sound output
#   start    pc::Run and pc::Boot: settings, host, machine, program
#
# A floor sees its own headers and those of the floors below it, never one
# above: each floor's code is compiled against a view of the tree that holds
# only those folders (build/include_views/FLOOR/pc/...), so an include that
# runs up the floors does not compile. The programs' public headers
# (pc/include/pc/) declare, and include nothing of the floors; each belongs
# to the floor of the file that defines what it declares (pc/dos.h to dos/,
# pc/opl.h to devices/), and a floor includes none of a floor above.
set(KRL_FLOORS video synth record machine devices bios dos runtime host start)

# krl_floor_view(FLOOR VAR): VAR is the include root of FLOOR's view.
function(krl_floor_view floor var)
  list(FIND KRL_FLOORS ${floor} top)
  if(top LESS 0)
    message(FATAL_ERROR "no floor ${floor}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/include_views/${floor})
  set(${var} ${root} PARENT_SCOPE)
  if(EXISTS ${root}/.made)
    return()
  endif()
  file(MAKE_DIRECTORY ${root}/pc)
  foreach(i RANGE ${top})
    list(GET KRL_FLOORS ${i} below)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/pc/${below} ${root}/pc/${below} SYMBOLIC)
  endforeach()
  # Remade when the list of floors changes.
  file(WRITE ${root}/.made "${KRL_FLOORS}")
endfunction()

# A view holding one folder of the tree's top (version/ for --version).
function(krl_folder_view folder var)
  set(root ${CMAKE_BINARY_DIR}/include_views/${folder})
  set(${var} ${root} PARENT_SCOPE)
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
endfunction()

# Views made by an earlier list of floors go.
foreach(floor ${KRL_FLOORS})
  set(stamp ${CMAKE_BINARY_DIR}/include_views/${floor}/.made)
  if(EXISTS ${stamp})
    file(READ ${stamp} made)
    if(NOT made STREQUAL "${KRL_FLOORS}")
      file(GLOB links ${CMAKE_BINARY_DIR}/include_views/${floor}/pc/*)
      foreach(l ${links})
        file(REMOVE ${l})
      endforeach()
      file(REMOVE ${stamp})
    endif()
  endif()
endforeach()
