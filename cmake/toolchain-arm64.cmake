# Cross build for arm64 Linux (aarch64) with Debian's cross toolchain (crossbuild-essential-arm64)
# against the arm64 libraries of the multiarch installation (/usr/lib/aarch64-linux-gnu).
# Programs run through qemu-user with the arm64 libraries as its sysroot, so CTest (and test
# discovery) runs the arm64 test programs on an x86-64 machine; no binfmt registration needed.
# Installed by `scripts/install-deps --arm64`; used by `make test-arm64`.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

# Headers and libraries from the arm64 multiarch folders; programs (pkg-config, javac) from
# the host. The JDK is the host's: only its headers are used, and jni.h is the same on both.
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(VK_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
# -L /: the arm64 dynamic loader and libraries are those of the multiarch installation
# (libc6:arm64 and the :arm64 libraries under /lib/aarch64-linux-gnu). Not the cross
# toolchain's own copy under /usr/aarch64-linux-gnu: a program mixing that C library with the
# multiarch libraries hangs in thread start and exit under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VK_QEMU_AARCH64} -L /)
