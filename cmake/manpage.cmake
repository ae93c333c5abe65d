# zeb_add_manpage(tool description [COMPONENT component]): tool.1, made when
# the tool is built from what `tool --help` and `tool help COMMAND` say,
# installed with the tools (in the given install component).
function(zeb_add_manpage tool description)
  set(page ${CMAKE_BINARY_DIR}/man/$<CONFIG>/${tool}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DNAME=${tool}
            "-DDESCRIPTION=${description}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/make-manpage.cmake
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/make-manpage.cmake
    COMMENT "Manual page ${tool}.1"
    VERBATIM)
  add_custom_target(${tool}_manpage ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 ${ARGN})
endfunction()
