# The native Linux backend: GTK 3 for the window and its controls, Xlib for other programs'
# windows, the window manager's hints and the global key grabs. Included by the top-level
# CMakeLists.txt when HOVLARK_BACKEND is linux.

find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_package(X11 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_hovlark_linux_src ${PROJECT_SOURCE_DIR}/src/platform/linux)

# The icon's images, from the same pixel art as the Windows icon: PNG files in the icon
# theme's layout for installing, and the same bytes compiled in for the window.
set(HOVLARK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/icon_data.cpp
         ${HOVLARK_ICON_DIR}/hicolor/16x16/apps/hovlark.png
         ${HOVLARK_ICON_DIR}/hicolor/32x32/apps/hovlark.png
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/res/icon/make_png.py ${HOVLARK_ICON_DIR}
          ${CMAKE_BINARY_DIR}/generated/icon_data.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/res/icon/make_png.py ${PROJECT_SOURCE_DIR}/res/icon/make_icon.py
          ${PROJECT_SOURCE_DIR}/res/icon/hovlark-16x16-4bpp.txt
          ${PROJECT_SOURCE_DIR}/res/icon/hovlark-32x32-4bpp.txt
  COMMENT "Icon images for Linux"
  VERBATIM)

# What needs no display: the key table, UTF-8 titles, the window manager's atom lists, the
# Xwayland server's mark.
add_library(hovlark_x11_logic STATIC
  ${PROJECT_SOURCE_DIR}/src/platform/ansi.cpp
  ${_hovlark_linux_src}/virtual_keys.cpp
  ${_hovlark_linux_src}/utf8.cpp
  ${_hovlark_linux_src}/ewmh.cpp
  ${_hovlark_linux_src}/xwayland.cpp
)
target_include_directories(hovlark_x11_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_x11_logic PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(hovlark_x11_logic PUBLIC X11::X11)

# The KWin desktop's logic that needs no session: Qt key codes, window handles.
add_library(hovlark_kwin_logic STATIC
  ${_hovlark_linux_src}/kwin/keys_kwin.cpp
  ${_hovlark_linux_src}/kwin/handles_kwin.cpp
)
target_include_directories(hovlark_kwin_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_kwin_logic PRIVATE ${HOVLARK_WARNINGS})

add_library(hovlark_platform STATIC
  # The system side, Xlib only.
  ${_hovlark_linux_src}/x11.cpp
  ${_hovlark_linux_src}/window_tree_linux.cpp
  ${_hovlark_linux_src}/topmost_linux.cpp
  ${_hovlark_linux_src}/hotkeys_linux.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/window_proc_slots.cpp
  ${_hovlark_linux_src}/window_procs_linux.cpp
  ${_hovlark_linux_src}/frame_extents_linux.cpp
  ${_hovlark_linux_src}/wm_request_linux.cpp
  # The desktop chosen at start, X11 or KWin, behind the calls of user32.h.
  ${_hovlark_linux_src}/user32_linux.cpp
  # KWin: KDE Plasma's Wayland session, through D-Bus.
  ${_hovlark_linux_src}/kwin/dbus_kwin.cpp
  ${_hovlark_linux_src}/kwin/scripts_kwin.cpp
  ${_hovlark_linux_src}/kwin/window_tree_kwin.cpp
  ${_hovlark_linux_src}/kwin/topmost_kwin.cpp
  ${_hovlark_linux_src}/kwin/hotkeys_kwin.cpp
  # The forms toolkit, GTK 3.
  ${PROJECT_SOURCE_DIR}/src/platform/form_rules.cpp
  ${_hovlark_linux_src}/text_gtk.cpp
  ${_hovlark_linux_src}/controls_gtk.cpp
  ${_hovlark_linux_src}/picture_box_gtk.cpp
  ${_hovlark_linux_src}/key_box_gtk.cpp
  ${_hovlark_linux_src}/message_box_gtk.cpp
  ${_hovlark_linux_src}/modal_loop_gtk.cpp
  ${_hovlark_linux_src}/form_gtk.cpp
  ${_hovlark_linux_src}/run_gtk.cpp
  ${CMAKE_BINARY_DIR}/generated/icon_data.cpp
)
target_include_directories(hovlark_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_platform PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(hovlark_platform PUBLIC hovlark_x11_logic hovlark_kwin_logic PkgConfig::GTK3
                                              X11::X11)

function(hovlark_add_linux_program)
  add_executable(hovlark ${PROJECT_SOURCE_DIR}/src/app/main.cpp ${_hovlark_linux_src}/main_linux.cpp)
  target_compile_options(hovlark PRIVATE ${HOVLARK_WARNINGS})
  target_link_libraries(hovlark PRIVATE hovlark_logic)
  set_target_properties(hovlark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
