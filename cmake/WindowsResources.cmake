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
