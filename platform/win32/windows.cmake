# The Windows build's settings, included by the top CMakeLists.txt when the toolchain is
# mingw-w64's: the storage room's file calls and its look at files get their Win32 versions, and
# every file sees the few POSIX names mingw's runtime lacks (posix_compat.h). The game files and
# the strip's font come from a native build: -DKARVOLD_GAME_FILES=DIR (its game-files folder).
set(KARVOLD_GAME_FILES "" CACHE PATH "The game files of a native build (its game-files folder)")
if(NOT IS_DIRECTORY "${KARVOLD_GAME_FILES}")
  message(FATAL_ERROR "KARVOLD_GAME_FILES must name a native build's game-files folder")
endif()
if(NOT KARVOLD_FONT_INC)
  set(KARVOLD_FONT_INC ${KARVOLD_GAME_FILES}/../generated/status_font.inc)
endif()
set(KARVOLD_GAME_FILES_SOURCE platform/win32/win32_game_files.cpp)
set(KARVOLD_FILE_OPS_SOURCE platform/win32/win32_file_ops.cpp)
add_compile_options(-include ${CMAKE_SOURCE_DIR}/platform/win32/posix_compat.h)
# Windows 7 and later; Unicode calls throughout (the W functions).
add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                        NOMINMAX)
# mingw's time.h gives gmtime_r and localtime_r with this.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# Files open in binary mode by default, as on every other system: no CR LF is added or taken.
set(KARVOLD_BINMODE /usr/x86_64-w64-mingw32/lib/binmode.o)
# Wine runs what the build made: as nobody when the tests run as root (CI does), so that a
# read-only folder binds as it would for a player (tests/win32/wine.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/win32/wine.sh)
