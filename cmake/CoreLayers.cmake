# The core (song/, synth/, the WAV writer of record/, the library in lib/)
# has no I/O, no SDL and no state of the process; the layers above it (hostio,
# the screens, the programs) may use it, never the other way round. The
# build keeps it so: a core target does not see the source tree's root, where
# every layer's headers are, but an include root of its own in the build
# tree that holds only its own headers (linked from the source tree), and
# those of the core targets it links. A core file that includes a header of
# a layer above then fails to compile ("No such file"), even one in the same
# folder (song/load_song_file.h reads files and is not core).

# playqrt_core_headers(<target> <folder> <header>...): gives <target> the
# include root <build>/core-include/<target>/<folder>/<header>.
function(playqrt_core_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/core-include/${target})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# playqrt_core_layer_test(<target> <header> ACCEPTED|REFUSED): a test that
# compiles a file holding only `#include "<header>"` with <target>'s include
# folders, as a file of <target> would be compiled, and expects it to
# compile (ACCEPTED) or to fail for that very header (REFUSED).
function(playqrt_core_layer_test target header expected)
  string(MAKE_C_IDENTIFIER "${target}_${header}" probe)
  set(source ${PROJECT_BINARY_DIR}/core-include/probes/${probe}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  set(name layers.${target}.${expected}.${header})
  add_test(NAME ${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${source}
           COMMAND_EXPAND_LISTS)
  if(expected STREQUAL "REFUSED")
    # It must fail because the header is not found, not for another reason
    # (g++ and clang++ word that differently).
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION
      "${header}: No such file or directory|'${header}' file not found")
  endif()
endfunction()
