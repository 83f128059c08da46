# The build's resource tool runs on pictures of the tests' own, and the
# rendering check uses libansilove (Debian libansilove-dev) where it is
# installed.
add_dependencies(art_tests appgen_art reqgen_res krlinfo_res)
find_library(KRL_ANSILOVE ansilove)
find_path(KRL_ANSILOVE_INCLUDE ansilove.h)
if(KRL_ANSILOVE AND KRL_ANSILOVE_INCLUDE)
  target_link_libraries(art_tests PRIVATE ${KRL_ANSILOVE})
  target_include_directories(art_tests PRIVATE ${KRL_ANSILOVE_INCLUDE})
  target_compile_definitions(art_tests PRIVATE KRL_HAVE_ANSILOVE=1)
endif()
