# `cpack -G DEB` (from the Release configuration: `cpack -G DEB -C Release`):
# one package per component,
#   libzeb      the library, its headers, CMake package and libzeb.pc, the
#               tools with their manual pages (zeb-alpaca, the Alpaca server,
#               among them where it is built), the udev rules, the
#               simulator's documentation and examples;
#   ccdplugzeb  the camera plug-in module libccdplugzeb.so, whose settings
#               dialog needs Qt 6 Widgets, and zeb-host, which loads it: in
#               a package of its own so that the SDK's does not bring Qt;
#   indi-zeb    the INDI drivers and their entry for INDI clients, which
#               need INDI's libraries (only built when INDI is found);
#   python3-zeb the Python package zeb, for Debian's python3 (only when an
#               interpreter was found: python/CMakeLists.txt).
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
if(TARGET ccdplugzeb)
  list(APPEND CPACK_COMPONENTS_ALL plugin)
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME ccdplugzeb)
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION science)
  # libzeb.so.1 by name; the rest (Qt, the C and C++ libraries) dpkg-shlibdeps
  # finds, once it is shown where this build's libzeb.so.1 lies (it belongs
  # to no installed package): the directory of the configuration cpack packs.
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libzeb (= ${PROJECT_VERSION})")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/cpack/libzeb-dir-$<CONFIG>.cmake
       CONTENT "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:libzeb>\")\n")
  file(WRITE ${CMAKE_BINARY_DIR}/cpack/project-config.cmake
       "include(\"${CMAKE_BINARY_DIR}/cpack/libzeb-dir-\${CPACK_BUILD_CONFIG}.cmake\" OPTIONAL)\n")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack/project-config.cmake)
  set(CPACK_COMPONENT_PLUGIN_DESCRIPTION "CCDPlugZEB camera plug-in for imaging hosts, and zeb-host
libccdplugzeb.so serves libzeb's cameras and filter wheels to an imaging
host through the plug-in interface, with its Advanced Features dialog
(Qt 6). zeb-host loads it as the host does and writes FITS images.")
endif()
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
if(ZEB_HAVE_PYTHON_PACKAGE)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zeb)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libzeb (= ${PROJECT_VERSION}), python3, python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-astropy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
      "${PROJECT_SOURCE_DIR}/python/debian/postinst;${PROJECT_SOURCE_DIR}/python/debian/prerm")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "libzeb's cameras, filter wheels and focusers from Python
The package zeb drives libzeb's devices from Python, with images as numpy
arrays: exposures, cooling, readout modes, filter wheels and focusers, and
FITS files with astropy. Pure Python over the shared library.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's soname, for packages built against it; ldconfig runs on
# install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
