# Run by `cmake --install` (and cpack): the desktop entry names the program by the absolute path
# it is installed at, whatever --prefix or DESTDIR, so that the menu starts it whether or not its
# folder (/usr/games) is on the desktop's PATH.
#
# Set by the install rule: KARVOLD_ENTRY_TEMPLATE, KARVOLD_ENTRY_STAGE (a build folder),
# KARVOLD_APP_ID, KARVOLD_INSTALL_BINDIR, KARVOLD_APPLICATIONS_DIR (under the prefix).

cmake_path(ABSOLUTE_PATH KARVOLD_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE bindir)
set(program "${bindir}/karvold")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "the install prefix holds a line break, which a desktop entry cannot name")
endif()

# Exec is a command line: an argument with a reserved character goes in double quotes, inside
# which ", `, $ and \ are escaped with a backslash; a literal % is %%. Both keys are then strings,
# whose \ is written \\.
set(exec "${program}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" KARVOLD_ENTRY_EXEC "${exec}")
string(REPLACE "\\" "\\\\" KARVOLD_ENTRY_TRYEXEC "${program}")

# One staged entry a prefix: installs into several prefixes may run at once.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(staged "${KARVOLD_ENTRY_STAGE}/${prefix_key}/${KARVOLD_APP_ID}.desktop")
configure_file("${KARVOLD_ENTRY_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KARVOLD_APPLICATIONS_DIR}" TYPE FILE
     FILES "${staged}")
