# Windows test programs built on Linux run under wine, through CMake's
# cross-compiling emulator, each build tree with its own private prefix:
# wine64 for x86_64 programs, the 32-bit loader (wine32) for i686 ones.
if(CMAKE_CROSSCOMPILING AND WIN32 AND ZEB_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    find_program(ZEB_WINE NAMES wine64
                 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/bin)
  else()
    # The 32-bit loader that wine32 installs; without it /usr/bin/wine, which
    # falls back to wine64 and cannot start i686 programs (scripts/test checks).
    find_program(ZEB_WINE NAMES wine PATHS /usr/lib/wine /usr/bin NO_DEFAULT_PATH)
  endif()
  find_program(ZEB_WINESERVER NAMES wineserver64 wineserver
               PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine /usr/bin)
  if(ZEB_WINE AND ZEB_WINESERVER)
    set(ZEB_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    math(EXPR ZEB_WINE_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  else()
    message(WARNING "wine not found: Windows tests cannot run")
  endif()
endif()
