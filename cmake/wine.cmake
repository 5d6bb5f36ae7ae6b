# Running the Windows build's programs under Wine: tests, and test discovery
# at build time, go through CMAKE_CROSSCOMPILING_EMULATOR. Wine's machine (its
# prefix, with its registry) lives in the build tree, made once by the target
# ztq_wineprefix before any test program runs.
find_program(ZTQ_WINE NAMES wine REQUIRED)
find_program(ZTQ_WINEBOOT NAMES wineboot REQUIRED)
find_program(ZTQ_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine REQUIRED)
set(ZTQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix the Windows build's tests run in")
# Wine's menu builder is off: it would write menus and file associations into
# the user's home, outside the build tree.
set(ZTQ_WINE_ENVIRONMENT WINEPREFIX=${ZTQ_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${ZTQ_WINE_ENVIRONMENT} ${ZTQ_WINE})
endif()

# Made once: wineboot creates the prefix, and the server is waited for so that
# the registry is on disk before the first test starts. A prefix without its
# machine registry (CMake removes system.reg when this command changes) is made
# anew as a whole: wineboot would give the rest an almost empty registry.
add_custom_command(
  OUTPUT ${ZTQ_WINEPREFIX}/system.reg
  COMMAND sh -c "env ${ZTQ_WINE_ENVIRONMENT} ${ZTQ_WINESERVER} -k >/dev/null 2>&1; true"
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZTQ_WINEPREFIX}
  COMMAND env ${ZTQ_WINE_ENVIRONMENT} ${ZTQ_WINEBOOT} --init
  COMMAND env ${ZTQ_WINE_ENVIRONMENT} ${ZTQ_WINESERVER} --wait
  COMMENT "Making the Wine prefix ${ZTQ_WINEPREFIX}"
  VERBATIM)
add_custom_target(ztq_wineprefix ALL DEPENDS ${ZTQ_WINEPREFIX}/system.reg)

# A shell command that brings up a Wine session apart from the caller's
# output: the server, kept a minute after the last program ends, and the
# system processes that the session's first program starts. Those live as
# long as the session and keep the output of the program that started them
# open, so a test that started the session would seem to run until it ends.
list(JOIN ZTQ_WINE_ENVIRONMENT " " ztq_wine_environment_words)
string(JOIN " " ZTQ_WINE_SESSION_COMMAND
  "env ${ztq_wine_environment_words} ${ZTQ_WINESERVER} --persistent=60 </dev/null >/dev/null 2>&1;"
  "env ${ztq_wine_environment_words} ${ZTQ_WINE} cmd /c exit 0 </dev/null >/dev/null 2>&1; true")
