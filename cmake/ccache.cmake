# ccache in front of every compiler when it is installed: the presets build
# the same sources for four targets, and scripts/test rebuilds them often.
find_program(ZEB_CCACHE ccache)
if(ZEB_CCACHE)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${ZEB_CCACHE})
    endif()
  endforeach()
endif()
