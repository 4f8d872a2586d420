# Resources of the Windows programs.

enable_language(RC)

# Gives TARGET the program version record (product and file version from the project
# version), so that the program can read its own version back.
function(glintwell_add_version_resource target)
  set(GLINTWELL_RC_FILENAME "${target}.exe")
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Gives the command-line tool TARGET the program's icon (the window's), for Explorer and the
# console window.
function(glintwell_add_program_icon target)
  set(rc ${PROJECT_SOURCE_DIR}/resources/windows/glintwell-cli-icon.rc)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.ico)
endfunction()

# Gives the console program TARGET (the command-line tool, or a test program that must run
# as it does) its manifest: UTF-8 as the process's code page (honoured from Windows 10
# version 1903 on), so that file names, the command line and texts in any script pass
# through its 8-bit strings.
function(glintwell_add_console_manifest target)
  set(rc ${PROJECT_SOURCE_DIR}/resources/windows/glintwell-cli-manifest.rc)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/windows/glintwell-cli.manifest)
endfunction()

# Gives the window's program TARGET (or a test program of the window) the window's
# resources: dialog templates, icon, strings, the manifest (common controls 6, DPI aware,
# UTF-8 as the process's code page) and the version record, all in one resource script.
function(glintwell_add_window_resources target)
  set(GLINTWELL_RC_FILENAME "${target}.exe")
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version.rc.in
    ${dir}/glintwell-version.rc @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.rc)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.rc
    TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.ico
    ${PROJECT_SOURCE_DIR}/resources/windows/glintwell.manifest
    ${PROJECT_SOURCE_DIR}/resources/windows/resource.h
    ${PROJECT_SOURCE_DIR}/resources/windows/putback.rc
    ${dir}/glintwell-version.rc)
  target_include_directories(${target} PRIVATE ${dir} ${PROJECT_SOURCE_DIR}/resources/windows)
endfunction()
