# Components: every library, plugin and program of the tree is made by
# playqrt_component, which also decides which headers its sources may
# include. There are three views, so that the layering is checked by the
# compiler rather than kept by convention:
#
# - ENGINE: the program's own layers (the screens, the player, the browser,
#   the recorders, the program, the web port) see the whole source tree,
#   through the internal interface target playqrt_source_tree, and pass it on
#   to what links them. No client links an engine component.
# - CORE [HEADERS <header>...]: the core (song/, synth/, the WAV writer and
#   in-memory recorder of record/, the C API's implementation) and the
#   clients' shared command-line code (tools/cli/) see an include root of
#   their own in the build tree, holding links to the listed headers of their
#   folder only, and the roots of the components they link. A core file that
#   includes a header of a layer above fails with "No such file", even one in
#   its own folder (song/load_song_file.h reads files and is not core).
# - neither (the default): the component sees its own folder whole, under its
#   path from the root, and what it links. This is the view of the clients of
#   the C API (qrtrender, qrtplay, qrtwrite, the GStreamer, VLC and Audacious
#   plugins), which link playqrt::playqrt, the host layer (hostio/) and
#   tools/cli/ and so can include nothing of the engine; and of the bottom
#   libraries anyone may link (hostio/, songwriter/, testsupport/).
#
# Tests and benchmarks are no components: they see the whole tree (they link
# playqrt_source_tree, often through playqrt_testsupport).

# The public headers of libplayqrt: include/playqrt/ and the generated
# version header beside it in the build tree (installed together).
set(PLAYQRT_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated-include)
configure_file(${PROJECT_SOURCE_DIR}/include/playqrt/version.h.in
               ${PLAYQRT_GENERATED_INCLUDE}/playqrt/version.h @ONLY)
add_library(playqrt_public_headers INTERFACE)
target_include_directories(playqrt_public_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${PLAYQRT_GENERATED_INCLUDE}>)

# The whole source tree, for the engine's components, the tests and the
# benchmarks; the version header comes with it.
add_library(playqrt_source_tree INTERFACE)
target_include_directories(playqrt_source_tree INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(playqrt_source_tree INTERFACE playqrt_public_headers)

# playqrt_component(<name> [STATIC|OBJECT|SHARED|MODULE|EXECUTABLE]
#                   [ENGINE | CORE [HEADERS <header>...]]
#                   SOURCES <source>... [DEPENDS <target>...] [PRIVATE <target>...])
# A library (STATIC unless named) or a program of the current folder, with
# the view above; DEPENDS are linked PUBLIC (for a program: PRIVATE), PRIVATE
# privately. A library passes its view on to what links it.
function(playqrt_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC;OBJECT;SHARED;MODULE;EXECUTABLE;ENGINE;CORE"
                        "" "SOURCES;HEADERS;DEPENDS;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "playqrt_component(${name}): SOURCES needed; unknown: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_HEADERS AND NOT arg_CORE)
    message(FATAL_ERROR "playqrt_component(${name}): HEADERS is for a CORE component")
  endif()
  if(arg_EXECUTABLE)
    add_executable(${name} ${arg_SOURCES})
    set(scope PRIVATE)
  else()
    set(kind STATIC)
    foreach(k OBJECT SHARED MODULE)
      if(arg_${k})
        set(kind ${k})
      endif()
    endforeach()
    add_library(${name} ${kind} ${arg_SOURCES})
    set(scope PUBLIC)
  endif()

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_ENGINE)
    target_link_libraries(${name} ${scope} playqrt_source_tree)
  elseif(arg_CORE)
    # Links to the listed headers only.
    set(root ${PROJECT_BINARY_DIR}/component-include/${name})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS arg_HEADERS)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    target_include_directories(${name} ${scope} ${root})
  else()
    # One link to the whole folder, shared by the folder's components, so
    # that a header added to the folder is seen at once.
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    set(root ${PROJECT_BINARY_DIR}/component-include/folder_${folder_id})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${name} ${scope} ${root})
  endif()
  target_link_libraries(${name} ${scope} ${arg_DEPENDS} PRIVATE ${arg_PRIVATE})
endfunction()

# playqrt_layer_test(<target> <header> ACCEPTED|REFUSED): a test that
# compiles a file holding only `#include "<header>"` with <target>'s include
# folders, as a file of <target> would be compiled, and expects it to
# compile (ACCEPTED) or to fail for that very header (REFUSED).
function(playqrt_layer_test target header expected)
  string(MAKE_C_IDENTIFIER "${target}_${header}" probe)
  set(source ${PROJECT_BINARY_DIR}/component-include/probes/${probe}.cpp)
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
