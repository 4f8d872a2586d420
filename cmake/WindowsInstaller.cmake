# The Windows installer, GlintwellSetup-VERSION.exe in the build folder's top, made by NSIS
# (packaging/windows/glintwell.nsi) from the programs this build makes: glintwell-cli.exe
# always, and the window glintwell.exe with its Start-menu shortcut when the build has it.
# Included from the top-level CMakeLists.txt after every program's folder, so that the
# targets it looks for exist. Without makensis there is no installer (and no test of it).

find_program(GLINTWELL_MAKENSIS makensis)
if(NOT GLINTWELL_MAKENSIS)
  message(STATUS "makensis not found: no installer")
  return()
endif()

set(GLINTWELL_SETUP_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(GLINTWELL_SETUP ${CMAKE_BINARY_DIR}/GlintwellSetup-${GLINTWELL_SETUP_VERSION}.exe)
set(script ${PROJECT_SOURCE_DIR}/packaging/windows/glintwell.nsi)
set(icon ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.ico)

set(programs glintwell-cli)
if(TARGET glintwell)
  list(APPEND programs glintwell)
endif()

# The installer ships the programs stripped: the build tree's programs keep their debug
# information, and a copy of it goes beside each stripped program in `installer/` as
# PROGRAM.exe.debug, which the stripped program names (a debugger finds it there).
set(staging ${CMAKE_BINARY_DIR}/installer)
set(shipped)
foreach(program IN LISTS programs)
  set(stripped ${staging}/${program}.exe)
  add_custom_command(
    OUTPUT ${stripped} ${stripped}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${stripped}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${stripped}.debug
            $<TARGET_FILE:${program}> ${stripped}
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe for the installer"
    VERBATIM)
  list(APPEND shipped ${stripped})
endforeach()

# The welcome and finish pages' side picture, made from the program's icon.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(side_picture ${staging}/side-picture.bmp)
add_custom_command(
  OUTPUT ${side_picture}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/windows/make-side-picture.py
          ${icon} ${side_picture}
  DEPENDS ${icon} ${PROJECT_SOURCE_DIR}/packaging/windows/make-side-picture.py
    ${PROJECT_SOURCE_DIR}/scripts/make-windows-icon.py
  COMMENT "Making the installer's side picture from the icon"
  VERBATIM)

set(defines
  -DSIDE_PICTURE=${side_picture}
  -DVERSION=${PROJECT_VERSION}
  -DSHORT_VERSION=${GLINTWELL_SETUP_VERSION}
  -DOUTFILE=${GLINTWELL_SETUP}
  -DCLI_EXE=${staging}/glintwell-cli.exe
  -DICON=${icon})
if(TARGET glintwell)
  list(APPEND defines -DGUI_EXE=${staging}/glintwell.exe)
endif()

add_custom_command(
  OUTPUT ${GLINTWELL_SETUP}
  COMMAND ${GLINTWELL_MAKENSIS} -V2 -WX ${defines} ${script}
  DEPENDS ${script} ${icon} ${side_picture} ${shipped}
  COMMENT "Making the installer GlintwellSetup-${GLINTWELL_SETUP_VERSION}.exe"
  VERBATIM)
add_custom_target(glintwell-installer ALL DEPENDS ${GLINTWELL_SETUP})

# Installs it silently under Wine, checks what it put where, and uninstalls it again.
if(GLINTWELL_TESTS)
  if(TARGET glintwell)
    set(with_window 1)
  else()
    set(with_window 0)
  endif()
  # Tells the test when the window it started runs (it leaves its mark from its start).
  add_executable(running-mark-probe ${PROJECT_SOURCE_DIR}/packaging/windows/running-mark-probe.cpp)
  target_include_directories(running-mark-probe PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/windows)
  add_test(NAME installer
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/test-installer.sh
            ${GLINTWELL_SETUP} ${GLINTWELL_SETUP_VERSION} ${PROJECT_VERSION} ${with_window}
            $<TARGET_FILE:running-mark-probe>)
  set_tests_properties(installer PROPERTIES
    ENVIRONMENT "GLINTWELL_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;GLINTWELL_OBJDUMP=${CMAKE_OBJDUMP}"
    TIMEOUT 600)
  glintwell_in_wine_session(installer)
endif()
