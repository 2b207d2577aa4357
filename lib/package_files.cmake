# Run at install time, once PLAYQRT_LIBDIR is chosen for the prefix: writes
# the pkg-config file and the CMake package for that library folder and
# installs them. Expects PLAYQRT_LIB_SOURCE_DIR, PLAYQRT_LIB_BINARY_DIR,
# PROJECT_VERSION, CMAKE_INSTALL_INCLUDEDIR, LIBRARY_FILE and LIBRARY_SONAME.
set(pc_dir "${PLAYQRT_LIBDIR}/pkgconfig")
set(config_dir "${PLAYQRT_LIBDIR}/cmake/playqrt")
file(RELATIVE_PATH PC_TO_PREFIX "/${pc_dir}" /)
string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
file(RELATIVE_PATH CONFIG_TO_PREFIX "/${config_dir}" /)
string(REGEX REPLACE "/$" "" CONFIG_TO_PREFIX "${CONFIG_TO_PREFIX}")
# A client linked outside the linker's own folders (a prefix in the user's
# home) finds the library through the run path the .pc gives it; /usr and
# /usr/local need none.
set(RPATH_FLAG "-Wl,-rpath,\${libdir} ")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(RPATH_FLAG "")
endif()
set(staging "${PLAYQRT_LIB_BINARY_DIR}/install-package")
configure_file("${PLAYQRT_LIB_SOURCE_DIR}/playqrt.pc.in" "${staging}/playqrt.pc" @ONLY)
configure_file("${PLAYQRT_LIB_SOURCE_DIR}/playqrtConfig.cmake.in" "${staging}/playqrtConfig.cmake" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${pc_dir}" TYPE FILE FILES "${staging}/playqrt.pc")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${config_dir}" TYPE FILE FILES
  "${staging}/playqrtConfig.cmake" "${PLAYQRT_LIB_BINARY_DIR}/playqrtConfigVersion.cmake")
