# Tests that load our instrumented plugin into another project's program
# (GStreamer's tools, Audacious) which is not instrumented itself: under ASan
# the program needs ASan's runtime preloaded (its UBSan handlers come with
# it); under TSan such tests cannot run at all, since the host's locks
# (GLib's, Qt's) are invisible to TSan and every one of its threads would be
# reported.

# True when the build is a TSan build, whose host-program tests are left out.
set(PLAYQRT_TSAN_BUILD OFF)
if(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*thread")
  set(PLAYQRT_TSAN_BUILD ON)
endif()

# playqrt_host_program_preload(<variable> <what>): sets <variable> to the
# path of ASan's runtime in an ASan build, to "" otherwise; <what> names the
# tests in the error when the runtime cannot be found.
function(playqrt_host_program_preload variable what)
  set(preload "")
  if(CMAKE_CXX_FLAGS MATCHES "fsanitize=[^ ]*address")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(asan_runtime_name "libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so")
    else()
      set(asan_runtime_name "libasan.so")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${asan_runtime_name}
      OUTPUT_VARIABLE preload OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${preload}" OR NOT EXISTS "${preload}")
      message(FATAL_ERROR "The ASan runtime ${asan_runtime_name} was not found for the ${what} tests")
    endif()
  endif()
  set(${variable} "${preload}" PARENT_SCOPE)
endfunction()
