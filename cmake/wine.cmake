# Windows test programs built on Linux run under wine64, through CMake's
# cross-compiling emulator, each build tree with its own private prefix.
if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8
   AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZEB_WINE64 NAMES wine64
               PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/bin)
  find_program(ZEB_WINESERVER NAMES wineserver64 wineserver
               PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/bin)
  if(ZEB_WINE64)
    set(ZEB_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  else()
    message(WARNING "wine64 not found: Windows tests cannot run")
  endif()
endif()
