# The native Linux backend: GTK 3 for the window and its controls (src/platform/linux/gtk), Xlib
# for other programs' windows, the window manager's hints and the global key grabs
# (src/platform/linux/x11), and KWin's scripts and global shortcuts through D-Bus on KDE
# Plasma's Wayland session (src/platform/linux/kwin). Included by the top-level CMakeLists.txt when HOVLARK_BACKEND is
# linux.

find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_package(X11 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_hovlark_linux_src ${PROJECT_SOURCE_DIR}/src/platform/linux)

# The icon's images, from the same pixel art as the Windows icon: PNG files in the icon
# theme's layout for installing, and the same pixels compiled in for the window.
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

# The backend's files, one list a folder: the GTK window, which the desktops share, the X11
# desktop and the KWin desktop. What the desktops share besides sits in the backend's own folder.
set(_hovlark_gtk_src ${_hovlark_linux_src}/gtk)
set(_hovlark_x11_src ${_hovlark_linux_src}/x11)
set(_hovlark_kwin_src ${_hovlark_linux_src}/kwin)
set(HOVLARK_LINUX_SOURCES_gtk
  ${_hovlark_gtk_src}/text_gtk.cpp
  ${_hovlark_gtk_src}/controls_gtk.cpp
  ${_hovlark_gtk_src}/picture_box_gtk.cpp
  ${_hovlark_gtk_src}/key_box_gtk.cpp
  ${_hovlark_gtk_src}/message_box_gtk.cpp
  ${_hovlark_gtk_src}/modal_loop_gtk.cpp
  ${_hovlark_gtk_src}/form_create_gtk.cpp
  ${_hovlark_gtk_src}/form_layout_gtk.cpp
  ${_hovlark_gtk_src}/form_messages_gtk.cpp
  ${_hovlark_gtk_src}/form_gtk.cpp
  ${_hovlark_gtk_src}/run_gtk.cpp
)
# The X11 desktop: the toolkit's connection, questions through XCB. What needs no display (the
# keymap's table, the window manager's hints, the Xwayland server's mark) has a list of its own, for the unit tests.
set(HOVLARK_LINUX_SOURCES_x11_logic
  ${_hovlark_x11_src}/key_table_x11.cpp
  ${_hovlark_x11_src}/ewmh_x11.cpp
  ${_hovlark_x11_src}/xwayland_x11.cpp
)
set(HOVLARK_LINUX_SOURCES_x11
  ${_hovlark_x11_src}/x11.cpp
  ${_hovlark_x11_src}/server_keymap_x11.cpp
  ${_hovlark_x11_src}/sample_x11.cpp
  ${_hovlark_x11_src}/probe_x11.cpp
  ${_hovlark_x11_src}/events_x11.cpp
  ${_hovlark_x11_src}/target_x11.cpp
  ${_hovlark_x11_src}/topmost_x11.cpp
  ${_hovlark_x11_src}/hotkeys_x11.cpp
  ${_hovlark_x11_src}/frame_extents_x11.cpp
  ${_hovlark_x11_src}/wm_request_x11.cpp
)
# The KWin desktop: KDE Plasma's Wayland session, through D-Bus. What needs no session (Qt key
# codes, window handles) has a list of its own, for the unit tests.
set(HOVLARK_LINUX_SOURCES_kwin_logic
  ${_hovlark_kwin_src}/keys_kwin.cpp
  ${_hovlark_kwin_src}/handles_kwin.cpp
)
# KWin's scripts and the interface they call, in files of their own, built in.
set(_hovlark_kwin_scripts ${_hovlark_kwin_src}/scripts)
set(_hovlark_kwin_embedded
  kCommonJs=${_hovlark_kwin_scripts}/common.js
  kPushingJs=${_hovlark_kwin_scripts}/pushing.js
  kProbeXml=${_hovlark_kwin_scripts}/org.hovlark.Probe.xml)
set(_hovlark_kwin_embedded_files ${_hovlark_kwin_embedded})
list(TRANSFORM _hovlark_kwin_embedded_files REPLACE "^[^=]*=" "")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/kwin_scripts.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/generated/kwin_scripts.cpp
          -DNAMESPACE=platform::kwin "-DFILES=${_hovlark_kwin_embedded}"
          -P ${PROJECT_SOURCE_DIR}/cmake/embed-text.cmake
  DEPENDS ${_hovlark_kwin_embedded_files} ${PROJECT_SOURCE_DIR}/cmake/embed-text.cmake
  COMMENT "KWin scripts"
  VERBATIM)
set(HOVLARK_LINUX_SOURCES_kwin
  ${CMAKE_BINARY_DIR}/generated/kwin_scripts.cpp
  ${_hovlark_kwin_src}/dbus_kwin.cpp
  ${_hovlark_kwin_src}/scripts_kwin.cpp
  ${_hovlark_kwin_src}/window_tree_kwin.cpp
  ${_hovlark_kwin_src}/topmost_kwin.cpp
  ${_hovlark_kwin_src}/hotkeys_kwin.cpp
)
# Hovlark's GNOME Shell extension, in both forms GNOME loads, and its D-Bus interface compiled
# into the program.
include(${PROJECT_SOURCE_DIR}/cmake/gnome_extension.cmake)
set(HOVLARK_GNOME_UUID "hovlark@${HOVLARK_MAKER_DOMAIN}")
set(HOVLARK_GNOME_TEST_UUID "hovlark-test@${HOVLARK_MAKER_DOMAIN}")
hovlark_add_gnome_extension(hovlark_gnome_extension "${HOVLARK_GNOME_UUID}" "Hovlark"
  "Lets Hovlark see, pin and take its hotkey from every window of the session"
  ${HOVLARK_GNOME_EXTENSION_SRC}/service.js XML ${HOVLARK_GNOME_EXTENSION_SRC}/org.hovlark.Shell.xml)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/gnome_interface.cpp
  COMMAND ${CMAKE_COMMAND} -DXML=${HOVLARK_GNOME_EXTENSION_SRC}/org.hovlark.Shell.xml
          -DCXX_OUT=${CMAKE_BINARY_DIR}/generated/gnome_interface.cpp
          -P ${PROJECT_SOURCE_DIR}/cmake/gnome_extension_build.cmake
  DEPENDS ${HOVLARK_GNOME_EXTENSION_SRC}/org.hovlark.Shell.xml
          ${PROJECT_SOURCE_DIR}/cmake/gnome_extension_build.cmake
  COMMENT "The GNOME extension's interface for the program"
  VERBATIM)

# The GNOME desktop: GNOME Shell's Wayland session, through Hovlark's extension on D-Bus. What
# needs no session (accelerators, window handles) has a list of its own, for the unit tests.
set(_hovlark_gnome_src ${_hovlark_linux_src}/gnome)
set(HOVLARK_LINUX_SOURCES_gnome_logic
  ${_hovlark_gnome_src}/accelerators_gnome.cpp
  ${_hovlark_gnome_src}/handles_gnome.cpp
)
set(HOVLARK_LINUX_SOURCES_gnome
  ${_hovlark_gnome_src}/dbus_gnome.cpp
  ${_hovlark_gnome_src}/extension_gnome.cpp
  ${_hovlark_gnome_src}/window_tree_gnome.cpp
  ${_hovlark_gnome_src}/topmost_gnome.cpp
  ${_hovlark_gnome_src}/hotkeys_gnome.cpp
  ${CMAKE_BINARY_DIR}/generated/gnome_interface.cpp
)
# What needs no display: UTF-8 titles and the X11 desktop's logic.
add_library(hovlark_x11_logic STATIC
  ${PROJECT_SOURCE_DIR}/src/platform/ansi.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/utf8.cpp
  ${_hovlark_linux_src}/ansi_linux.cpp
  ${HOVLARK_LINUX_SOURCES_x11_logic}
)
target_include_directories(hovlark_x11_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_x11_logic PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(hovlark_x11_logic PUBLIC X11::X11 X11::xcb)

# The KWin desktop's logic that needs no session: Qt key codes, window handles.
add_library(hovlark_kwin_logic STATIC ${HOVLARK_LINUX_SOURCES_kwin_logic})
target_include_directories(hovlark_kwin_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_kwin_logic PRIVATE ${HOVLARK_WARNINGS})

# The GNOME desktop's logic that needs no session: accelerators, window handles.
add_library(hovlark_gnome_logic STATIC ${HOVLARK_LINUX_SOURCES_gnome_logic})
target_include_directories(hovlark_gnome_logic PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_gnome_logic PRIVATE ${HOVLARK_WARNINGS})

add_library(hovlark_platform STATIC
  ${PROJECT_SOURCE_DIR}/src/platform/window_proc_slots.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/form_rules.cpp
  ${_hovlark_linux_src}/window_procs_linux.cpp
  # The desktop chosen at start, X11, KWin or GNOME, behind the calls of user32.h.
  ${_hovlark_linux_src}/user32_linux.cpp
  # What the Wayland desktops read of the pointer their compositor pushed.
  ${_hovlark_linux_src}/pushed_pointer_linux.cpp
  # The session bus, as both Wayland desktops reach their compositor.
  ${_hovlark_linux_src}/session_bus_linux.cpp
  ${_hovlark_linux_src}/desktop_choice_linux.cpp
  ${HOVLARK_LINUX_SOURCES_x11}
  ${HOVLARK_LINUX_SOURCES_kwin}
  ${HOVLARK_LINUX_SOURCES_gnome}
  ${HOVLARK_LINUX_SOURCES_gtk}
  ${CMAKE_BINARY_DIR}/generated/icon_data.cpp
)
target_include_directories(hovlark_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hovlark_platform PRIVATE ${HOVLARK_WARNINGS})
target_compile_definitions(hovlark_platform PRIVATE HOVLARK_GNOME_UUID="${HOVLARK_GNOME_UUID}")
target_link_libraries(hovlark_platform PUBLIC hovlark_x11_logic hovlark_kwin_logic hovlark_gnome_logic PkgConfig::GTK3
                                              X11::X11 X11::X11_xcb X11::xcb)

function(hovlark_add_linux_program)
  add_executable(hovlark ${PROJECT_SOURCE_DIR}/src/app/main.cpp ${_hovlark_linux_src}/main_linux.cpp)
  target_compile_options(hovlark PRIVATE ${HOVLARK_WARNINGS})
  target_link_libraries(hovlark PRIVATE hovlark_logic)
  # The C++ runtime goes in statically, as on Windows: the program uses a few of its containers
  # and strings and no streams, and the shared library would be mapped and relocated whole at
  # every start (some 0.9 MB of resident memory, about a millisecond of start-up, that a plain
  # GTK program does not have).
  target_link_options(hovlark PRIVATE -static-libstdc++ -static-libgcc)
  set_target_properties(hovlark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
