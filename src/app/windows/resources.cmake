# The Windows resources of the programs: icon, version and manifest. tot_windows_resources(TARGET
# RC_TEMPLATE) configures the template (the version's four parts from the project's) and adds the
# script to the program. Including this file is all a program's CMakeLists.txt needs.
enable_language(RC)
set(TOT_RC_DIR ${CMAKE_CURRENT_LIST_DIR})
string(REPLACE "." "," TOT_VERSION_COMMAS "${PROJECT_VERSION}")

function(tot_windows_resources target template)
  get_filename_component(name ${template} NAME_WE)
  set(script ${CMAKE_BINARY_DIR}/generated/windows/${name}.rc)
  configure_file(${TOT_RC_DIR}/${template} ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  # The script names the icon and the manifest; a change to either builds it again.
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
    "${TOT_RC_DIR}/tottles.ico;${TOT_RC_DIR}/tottles.manifest;${TOT_RC_DIR}/totupdt.manifest")
endfunction()
