# SPDX-License-Identifier: BSD-2-Clause
# target-root.cmake: points a cross build at a root of the target's Debian packages (made by
# cmake/target-root.sh): the sysroot and find root, pkg-config, and the root qemu runs tests in.
#
# Included by the ARM toolchain files after they set DEINT_ARM_TRIPLE and DEINT_TARGET_ROOT_ARCH
# (armel, armhf or arm64). DEINT_TARGET_ROOT (the environment's first, then the cache's) names a root;
# empty, the script makes the root of DEINT_TARGET_ROOT_ARCH (or finds it cached); OFF, the build
# has the toolchain's C library alone (no tool, element or Python tests for the target). Sets
# DEINT_QEMU_ROOT, the prefix given to qemu's -L.

# The root's path is worked out on every configure (the script's cache makes that a stat), so
# a changed package list reaches an existing build folder. The toolchain file is read again by
# every try_compile: the environment carries the root there.
set(DEINT_TARGET_ROOT "" CACHE STRING
    "Root of the target's Debian packages; empty: cmake/target-root.sh makes it; OFF: none")
if(DEFINED ENV{DEINT_TARGET_ROOT})
  set(deint_root "$ENV{DEINT_TARGET_ROOT}")
elseif(NOT DEINT_TARGET_ROOT STREQUAL "")
  set(deint_root "${DEINT_TARGET_ROOT}")
else()
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/target-root.sh ${DEINT_TARGET_ROOT_ARCH}
    OUTPUT_VARIABLE deint_root OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/target-root.sh ${DEINT_TARGET_ROOT_ARCH} failed (exit ${failed}): "
                        "no root of the target's packages; -DDEINT_TARGET_ROOT=OFF builds without one")
  endif()
endif()
set(ENV{DEINT_TARGET_ROOT} "${deint_root}")

# A root at another path (a changed package list) leaves the last configure's finds pointing into
# an old root beside it: they are forgotten, with pkg-config's, so that this configure finds the
# packages in the new root.
if(deint_root AND NOT CMAKE_IN_TRY_COMPILE)
  get_filename_component(roots_dir "${deint_root}" DIRECTORY)
  get_cmake_property(entries CACHE_VARIABLES)
  set(stale "")
  foreach(entry IN LISTS entries)
    get_property(value CACHE ${entry} PROPERTY VALUE)
    string(FIND "${value}" "${roots_dir}/" in_roots)
    string(FIND "${value}" "${deint_root}" in_root)
    if(in_roots GREATER_EQUAL 0 AND in_root LESS 0)
      list(APPEND stale ${entry})
    endif()
  endforeach()
  if(stale)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^__pkg_config_")
        list(APPEND stale ${entry})
      endif()
    endforeach()
    foreach(entry IN LISTS stale)
      unset(${entry} CACHE)
    endforeach()
  endif()
endif()

# Installed into Debian's multiarch library folder (and its gstreamer-1.0 beside), where the
# target's loader and GStreamer look: GNUInstallDirs leaves the triplet out when cross compiling.
if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${DEINT_ARM_TRIPLE} CACHE PATH
      "Object code libraries (lib/<triplet>: Debian's multiarch folder of the target)")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(deint_root)
  if(NOT EXISTS "${deint_root}/usr/lib/${DEINT_ARM_TRIPLE}")
    message(FATAL_ERROR "DEINT_TARGET_ROOT=${deint_root} holds no ${DEINT_ARM_TRIPLE} packages")
  endif()
  # The compiler keeps its own C++ headers; libraries, their headers and the start files come
  # from the root (the same Debian release as the cross toolchain).
  set(CMAKE_SYSROOT "${deint_root}")
  set(CMAKE_FIND_ROOT_PATH "${deint_root}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${deint_root}")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${deint_root}/usr/lib/${DEINT_ARM_TRIPLE}/pkgconfig:${deint_root}/usr/share/pkgconfig")
  set(DEINT_QEMU_ROOT "${deint_root}")
else()
  set(CMAKE_FIND_ROOT_PATH /usr/${DEINT_ARM_TRIPLE})
  set(DEINT_QEMU_ROOT /usr/${DEINT_ARM_TRIPLE})
endif()
