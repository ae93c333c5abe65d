# `cpack -G DEB` (from the Release configuration: `cpack -G DEB -C Release`):
# one package per component,
#   libzeb      the library, its headers, CMake package and libzeb.pc, the
#               tools with their manual pages (zeb-alpaca, the Alpaca server,
#               among them where it is built), the udev rules, the
#               simulator's documentation and examples;
#   indi-zeb    the INDI drivers and their entry for INDI clients, which
#               need INDI's libraries (only built when INDI is found).
# Each declares the libraries it needs (dpkg-shlibdeps), so `dpkg -i` tells
# what is missing and `apt install ./file.deb` fetches it.
set(CPACK_PACKAGE_NAME libzeb)
set(CPACK_PACKAGE_VENDOR "Corvane Instrumentation")
set(CPACK_PACKAGE_CONTACT "Corvane Instrumentation <support@corvane-instrumentation.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "SDK for cooled CCD cameras, filter wheels and focusers, with a device simulator")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sdk)
set(CPACK_DEBIAN_SDK_PACKAGE_NAME libzeb)
set(CPACK_DEBIAN_SDK_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_SDK_DESCRIPTION "SDK for cooled CCD cameras, filter wheels and focusers
libzeb drives the cameras, filter wheels and focusers on USB, parallel and
serial ports: the shared library, its C headers, a CMake package and a
pkg-config file, the zeb command line, zeb-alpaca (the devices for ASCOM
Alpaca clients over HTTP), the udev rules that give the logged-in user the
devices, and a simulator of every device (ZEB_SIM).")
if(TARGET indi_zeb_ccd)
  list(APPEND CPACK_COMPONENTS_ALL indi)
  set(CPACK_DEBIAN_INDI_PACKAGE_NAME indi-zeb)
  set(CPACK_DEBIAN_INDI_PACKAGE_SECTION science)
  # dpkg-shlibdeps cannot see libzeb.so.1 in the other package, so this
  # one names what it needs itself.
  set(CPACK_DEBIAN_INDI_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_INDI_PACKAGE_DEPENDS
      "libzeb (= ${PROJECT_VERSION}), indi-bin, libindidriver1 (>= 1.9.9), libcfitsio10, libstdc++6, libc6")
  set(CPACK_COMPONENT_INDI_DESCRIPTION "INDI drivers for libzeb's cameras, filter wheels and focusers
indi_zeb_ccd, indi_zeb_wheel and indi_zeb_focuser serve the devices to
INDI clients (KStars/Ekos and others) through indiserver.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's soname, for packages built against it; ldconfig runs on
# install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
