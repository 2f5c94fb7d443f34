# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-build for the handheld: 32-bit little-endian MIPS with Debian's mipsel cross
# compiler, against the mipsel libraries and the SDL that scripts/install-console-deps.sh puts
# into HANDCPC_SYSROOT (by default build-console/sysroot beside this project). Programs built
# here run on a desktop under qemu-mipsel, which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

if(NOT HANDCPC_SYSROOT)
  get_filename_component(HANDCPC_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-console/sysroot"
    ABSOLUTE)
endif()
set(HANDCPC_SYSROOT "${HANDCPC_SYSROOT}" CACHE PATH "Unpacked mipsel libraries")
# The try_compile projects of CMake read the toolchain file again and need the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HANDCPC_SYSROOT)

# The compiler's own C library stays where the cross toolchain keeps it; the libraries,
# headers, pkg-config files and CMake packages come from the unpacked root.
set(CMAKE_FIND_ROOT_PATH "${HANDCPC_SYSROOT}" /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

set(ENV{PKG_CONFIG_LIBDIR}
  "${HANDCPC_SYSROOT}/usr/lib/mipsel-linux-gnu/pkgconfig:${HANDCPC_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${HANDCPC_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

find_program(HANDCPC_QEMU qemu-mipsel)
if(HANDCPC_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${HANDCPC_QEMU}")
endif()
