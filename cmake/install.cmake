# What `cmake --install` puts in place on Linux, beside the rules that sit
# with their targets (the library and its headers, the tools, the udev
# rules): the CMake package, libzeb.pc, the tools' manual pages and the
# simulator's documentation with its example descriptions.
include(CMakePackageConfigHelpers)
include(cmake/manpage.cmake)

set(ZEB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/libzeb)

# find_package(libzeb) gives the imported target libzeb::libzeb.
install(EXPORT libzebTargets NAMESPACE libzeb:: DESTINATION ${ZEB_CMAKE_DIR})
configure_package_config_file(cmake/libzebConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/libzebConfig.cmake INSTALL_DESTINATION ${ZEB_CMAKE_DIR})
# The shared library's soname changes with the major version; so does what
# a caller may ask for.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/libzebConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/libzebConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/libzebConfigVersion.cmake
        DESTINATION ${ZEB_CMAKE_DIR})

# libzeb.pc finds its prefix from where it lies, so the same file serves a
# package in /usr and `cmake --install --prefix` anywhere.
set(ZEB_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZEB_PC_TO_PREFIX /prefix/${ZEB_PKGCONFIG_DIR} /prefix)
configure_file(cmake/libzeb.pc.in ${CMAKE_CURRENT_BINARY_DIR}/libzeb.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/libzeb.pc DESTINATION ${ZEB_PKGCONFIG_DIR})

# Manual pages, made from each tool's own help so they never fall behind it.
zeb_add_manpage(zeb "the libzeb SDK's command line")
# The simulator service, where it is built (Linux).
if(TARGET zeb-sim)
  zeb_add_manpage(zeb-sim "serve simulated devices to several programs at once")
endif()
# zeb-host goes with the plug-in it loads.
if(TARGET zeb-host)
  install(TARGETS zeb-host COMPONENT plugin)
  zeb_add_manpage(zeb-host "load the camera plug-in as the imaging host does" COMPONENT plugin)
endif()

install(FILES README.md docs/simulator.md docs/linux.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The Alpaca server, where it is built: its page and how clients find it.
if(TARGET zeb-alpaca)
  zeb_add_manpage(zeb-alpaca "serve libzeb's cameras, filter wheels and focusers to Alpaca clients")
  install(FILES docs/alpaca.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(DIRECTORY sim/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.json" PATTERN "README.md")
