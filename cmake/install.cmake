# SPDX-License-Identifier: BSD-2-Clause
# install.cmake: installs the header, the shared library, a pkg-config file, a CMake package and the tool.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DEINT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/deinterlace)

target_include_directories(deinterlace PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS deinterlace EXPORT deinterlaceTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/include/deinterlace.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The host layer as a shared library, beside the library (the Python binding loads it).
install(TARGETS deinterlace_host
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/hosts/deinterlace_host.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# CMake package: find_package(deinterlace CONFIG) gives deinterlace::deinterlace.
install(EXPORT deinterlaceTargets NAMESPACE deinterlace:: FILE deinterlaceTargets.cmake
  DESTINATION ${DEINT_CMAKE_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/deinterlaceConfig.cmake.in
  ${PROJECT_BINARY_DIR}/deinterlaceConfig.cmake INSTALL_DESTINATION ${DEINT_CMAKE_PACKAGE_DIR})
# The ABI holds within a major version (the soname), so any 1.x satisfies a request for 1.y <= x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/deinterlaceConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/deinterlaceConfig.cmake
              ${PROJECT_BINARY_DIR}/deinterlaceConfigVersion.cmake
  DESTINATION ${DEINT_CMAKE_PACKAGE_DIR} COMPONENT Development)

# pkg-config file, relocatable: the prefix is found from the file's own place, so a staged or
# moved tree works without reconfiguring.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(DEINT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(DEINT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH DEINT_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" DEINT_PC_UP "${DEINT_PC_UP}")
  set(DEINT_PC_PREFIX "\${pcfiledir}/${DEINT_PC_UP}")
  set(DEINT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(DEINT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(DEINT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/deinterlace.pc.in ${PROJECT_BINARY_DIR}/deinterlace.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/deinterlace.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# The command-line tool, when this build has it. Checked once the whole tree is configured, so
# the order of add_subdirectory and this include does not matter.
function(deint_install_tool)
  foreach(tool IN ITEMS deinterlace_tool deinterlace-tool)
    if(TARGET ${tool})
      file(RELATIVE_PATH libdir_from_bindir
           /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir_from_bindir}")
      install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    endif()
  endforeach()
  # Its man page (share/man/man1 under the prefix, where man finds it).
  if(TARGET deinterlace_man_page)
    get_target_property(page deinterlace_man_page DEINT_FILE)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL deint_install_tool)
