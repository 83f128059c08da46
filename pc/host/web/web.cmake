# The browser build: the programs compiled to WebAssembly with their own
# host (pc/host/web/), into build-web/site/ as one static folder of pages.
# Configured by ./krl web with Emscripten's toolchain.

# The generators that make the embedded art and the tunes run on the build
# machine: they come from the native build (build/), made there first.
set(KRL_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "The native build whose generators make the art and tunes")
foreach(tool_path
    tools/reqgen_res/reqgen_res tools/krlinfo_res/krlinfo_res bin/appgen_art bin/hsccompose)
  get_filename_component(tool ${tool_path} NAME)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${KRL_NATIVE_BUILD}/${tool_path})
endforeach()

# zlib's two calls the PNG writer makes, in stored deflate blocks: the
# browser build has no zlib of its own (its package downloads one).
add_library(krl_web_zlib STATIC ${CMAKE_SOURCE_DIR}/pc/record/stored_zlib/zlib.cpp)
target_include_directories(krl_web_zlib PUBLIC ${CMAKE_SOURCE_DIR}/pc/record/stored_zlib)
add_library(ZLIB::ZLIB ALIAS krl_web_zlib)

set(KRL_WITH_FFMPEG OFF CACHE BOOL "" FORCE)
set(KRL_WITH_SDL OFF CACHE BOOL "" FORCE)

# ProgramEnd is thrown through the program to end a run, and caught only
# where the run ends and in the exit procedures' chain. A function allowed to
# catch has each of its calls made through the JavaScript side (slow, in
# every frame of the program's loops), so only those two may: the frames in
# between are left without running their destructors, as the run is over.
# Blocking waits unwind to the browser and resume (Asyncify).
set(krl_web_catching
    "-sEXCEPTION_CATCHING_ALLOWED=['_ZN2pc3RunEiPPcPFvvENS_10RunOptionsE','_ZN2pc21RunExitChainAndReportEv']")
add_compile_options(${krl_web_catching})
add_link_options(${krl_web_catching})

set(krl_web_dir ${CMAKE_CURRENT_LIST_DIR})
set(KRL_WEB_SITE ${CMAKE_BINARY_DIR}/site)

# krl_web_pages(): each program as NAME.js and NAME.wasm in the site, with
# its page, the shared page script, the index, the tunes and the sample BBS.
function(krl_web_pages)
  set(programs reqgen appgen krlinfo nupsetup hscplay)
  set(outputs "")
  foreach(p ${programs})
    set_target_properties(${p} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KRL_WEB_SITE})
    target_link_options(${p} PRIVATE
        -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=['krl_web_yield']"
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
        -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
        -sENVIRONMENT=web
        "-sEXPORTED_RUNTIME_METHODS=['callMain','ccall','FS','IDBFS','ENV','UTF8ToString','stringToUTF8','lengthBytesUTF8']"
        "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_krl_web_key','_krl_web_paste','_krl_web_mouse','_krl_web_known_setting','_krl_web_audio_started','_krl_web_machine_ms','_krl_web_keys_waiting']")
    set(page ${KRL_WEB_SITE}/${p}.html)
    set(PROGRAM ${p})
    configure_file(${krl_web_dir}/page/program.html ${page} @ONLY)
  endforeach()
  foreach(f index.html krl.js krl.css audio.js)
    configure_file(${krl_web_dir}/page/${f} ${KRL_WEB_SITE}/${f} COPYONLY)
  endforeach()
  # The kit's tunes for hscplay, and the sample BBS tree for nupsetup with
  # a list of its files.
  add_custom_target(web_data ALL
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KRL_WEB_SITE}/tunes
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/music/reqgen.hsc
              ${PROJECT_BINARY_DIR}/music/appgen.hsc ${PROJECT_BINARY_DIR}/music/krlinfo.hsc
              ${KRL_WEB_SITE}/tunes/
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/samples/bbs ${KRL_WEB_SITE}/bbs
      COMMAND ${CMAKE_COMMAND} -DDIR=${KRL_WEB_SITE}/bbs -P ${krl_web_dir}/list_files.cmake
      DEPENDS krlmusic_tunes
      VERBATIM)
endfunction()
