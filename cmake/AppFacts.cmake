# What the program says of itself in its own source, app/Unit1.cpp, read from
# there for everything else the build makes, so that it is written once:
#   TESSARINE_APP_NAME      its title, which menus, sound mixers and packages show
#   TESSARINE_MODULE_NAME   the module it plays, by name, from its starting directory
#   TESSARINE_CLIENT_WIDTH  its client area's width (the height is the logo's)
# and, for the tools and tests written in C++, the last two in AppFacts.h
# (target app_facts).
set(tessarine_unit_source ${PROJECT_SOURCE_DIR}/app/Unit1.cpp)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tessarine_unit_source})

# Sets `variable` to the first group of `regex` where it first matches Unit1.cpp.
file(READ ${tessarine_unit_source} tessarine_unit_text)
function(tessarine_unit_fact variable regex)
  if(NOT tessarine_unit_text MATCHES "${regex}")
    message(FATAL_ERROR "app/Unit1.cpp: nothing matches ${regex}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
tessarine_unit_fact(TESSARINE_APP_NAME "\nconst char kTitle\\[\\] = \"([^\"]+)\"")
tessarine_unit_fact(TESSARINE_MODULE_NAME "BASS_MusicLoad\\(false, \"([^\"]+)\"")
tessarine_unit_fact(TESSARINE_CLIENT_WIDTH "SetClientWidth\\(([0-9]+)\\)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/AppFacts.h.in ${CMAKE_BINARY_DIR}/generated/AppFacts.h @ONLY)
add_library(app_facts INTERFACE)
target_include_directories(app_facts INTERFACE ${CMAKE_BINARY_DIR}/generated)
