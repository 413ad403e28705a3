# What the program says of itself, read from where it says it for everything else
# the build makes (the page, the packages, the tools and tests), so that each is
# written once:
#   TESSARINE_APP_NAME       its title, which menus, sound mixers and packages show
#   TESSARINE_MODULE_NAME    the module it plays, by name, from its starting directory
#   TESSARINE_CLIENT_WIDTH   its client area's width
# (those three from its window's unit, app/Unit1.cpp),
#   TESSARINE_CLIENT_HEIGHT  its client area's height: the logo's, as
#                            assets/draw_assets.py draws it
#   TESSARINE_BUTTON_FACE    as #rrggbb, the colour the class library paints a
#                            window where the window system has none of its own
#                            (kDefaultButtonFace, platform/FormProperties.h)
# and, for the tools and tests written in C++, the module's name and the client
# width in AppFacts.h (target app_facts).

# Sets `variable` to the first group of `regex` where it first matches the
# project's file `path`; a change to that file configures the build again.
function(tessarine_fact variable path regex)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${path})
  file(READ ${PROJECT_SOURCE_DIR}/${path} text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${path}: nothing matches ${regex}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
tessarine_fact(TESSARINE_APP_NAME app/Unit1.cpp "\nconst char kTitle\\[\\] = \"([^\"]+)\"")
tessarine_fact(TESSARINE_MODULE_NAME app/Unit1.cpp "BASS_MusicLoad\\(false, \"([^\"]+)\"")
tessarine_fact(TESSARINE_CLIENT_WIDTH app/Unit1.cpp "SetClientWidth\\(([0-9]+)\\)")
tessarine_fact(TESSARINE_CLIENT_HEIGHT assets/draw_assets.py "\nLOGO_SIZE = \\([0-9]+, ([0-9]+)\\)")
set(tessarine_byte "0x([0-9A-Fa-f][0-9A-Fa-f])")
tessarine_fact(tessarine_button_face platform/FormProperties.h "kDefaultButtonFace = RGBColor\\(([^)]*)\\)")
if(NOT tessarine_button_face MATCHES "^${tessarine_byte}, ${tessarine_byte}, ${tessarine_byte}$")
  message(FATAL_ERROR "platform/FormProperties.h: kDefaultButtonFace is not RGBColor(0xRR, 0xGG, 0xBB)")
endif()
set(TESSARINE_BUTTON_FACE "#${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
string(TOLOWER "${TESSARINE_BUTTON_FACE}" TESSARINE_BUTTON_FACE)

configure_file(${CMAKE_CURRENT_LIST_DIR}/AppFacts.h.in ${CMAKE_BINARY_DIR}/generated/AppFacts.h @ONLY)
add_library(app_facts INTERFACE)
target_include_directories(app_facts INTERFACE ${CMAKE_BINARY_DIR}/generated)
