# The static site: one page, its script (and the worklet's), the wasm module
# and the example songs, in build-web/site/. The module is standalone (no
# generated loader): both the page and the worklet instantiate it from the
# one compiled WebAssembly.Module.
set(PLAYQRT_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# The program's own port to the browser: an engine component, built from
# the player's core.
playqrt_component(playqrt_web EXECUTABLE ENGINE
  SOURCES src/page_module.cpp src/audio_module.cpp src/wires.cpp src/held_frame.cpp src/idle_screen.cpp
    src/wav_pieces.cpp src/nothrow_new.cpp
  DEPENDS playqrt_player_core playqrt_record_core)
set_target_properties(playqrt_web PROPERTIES
  OUTPUT_NAME playqrt SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${PLAYQRT_SITE_DIR})
# Emscripten's JavaScript passes at link time need Debian's acorn.
set_target_properties(playqrt_web PROPERTIES CXX_LINKER_LAUNCHER "env;NODE_PATH=/usr/share/nodejs")
target_link_options(playqrt_web PRIVATE
  --no-entry -sSTANDALONE_WASM -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=4MB -sTOTAL_STACK=256KB
  -sMAXIMUM_MEMORY=2GB)

# The example songs, listed on the page in name order.
file(GLOB example_songs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/songs/*.qrt)
list(SORT example_songs)
set(PLAYQRT_EXAMPLE_LIST "")
set(site_files)
foreach(song IN LISTS example_songs)
  get_filename_component(name ${song} NAME)
  string(APPEND PLAYQRT_EXAMPLE_LIST "        <li><a href=\"?song=songs/${name}\" data-song=\"songs/${name}\">${name}</a></li>\n")
  list(APPEND site_files ${song}=songs/${name})
endforeach()
configure_file(site/index.html.in ${PLAYQRT_SITE_DIR}/index.html @ONLY)

# Copied at build time, so an edited script reaches the site with the next build.
list(APPEND site_files ${CMAKE_CURRENT_SOURCE_DIR}/site/playqrt.js=playqrt.js
  ${CMAKE_CURRENT_SOURCE_DIR}/site/playqrt-worklet.js=playqrt-worklet.js)
set(site_outputs)
foreach(pair IN LISTS site_files)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${PLAYQRT_SITE_DIR}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${PLAYQRT_SITE_DIR}/${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND site_outputs ${PLAYQRT_SITE_DIR}/${to})
endforeach()
add_custom_target(playqrt_site ALL DEPENDS ${site_outputs} playqrt_web)

# The module for browsers without wasm SIMD: the same tree built again with
# the option off, in build-web/plain/, and put beside the other as
# playqrt-plain.wasm. The page picks one of the two at start-up.
if(PLAYQRT_WASM_SIMD)
  include(ExternalProject)
  ExternalProject_Add(playqrt_plain_module
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/plain
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DPLAYQRT_WASM_SIMD=OFF -DPLAYQRT_TESTS=OFF -DPLAYQRT_BENCHMARKS=OFF -DPLAYQRT_WERROR=${PLAYQRT_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target playqrt_web
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/site/playqrt.wasm ${PLAYQRT_SITE_DIR}/playqrt-plain.wasm
    USES_TERMINAL_BUILD ON)
  add_dependencies(playqrt_site playqrt_plain_module)
endif()
