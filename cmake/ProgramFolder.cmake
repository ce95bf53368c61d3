# The default program folder under build/bin: the files of data/ copied in, and files that small
# generators of the tree write at build time (patterns and records that are not checked in as binaries).
if(NOT TARGET pc_program_folder)
  add_custom_target(pc_program_folder ALL)
endif()

# Copies every file below <dir> into the program folder; only changed files are copied again, so a
# configuration the running programs edited in build/bin survives a rebuild unless data/ changed.
function(pc_copy_data_folder dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  set(outputs)
  foreach(rel IN LISTS files)
    if(rel MATCHES "(^|/)README\\.md$")
      continue()
    endif()
    set(out ${PC_BIN_DIR}/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${dir}/${rel} ${out}
      DEPENDS ${dir}/${rel} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(pc_data_copy DEPENDS ${outputs})
  add_dependencies(pc_program_folder pc_data_copy)
endfunction()

# pc_generated_data(<generator executable target> OUTPUTS <paths relative to the program folder>...
#                   [ARGS <arguments>]): runs the generator with the program folder as its first
# argument whenever it is rebuilt or an output is missing.
function(pc_generated_data generator)
  cmake_parse_arguments(G "" "" "OUTPUTS;ARGS" ${ARGN})
  set(outs)
  foreach(rel IN LISTS G_OUTPUTS)
    list(APPEND outs ${PC_BIN_DIR}/${rel})
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND $<TARGET_FILE:${generator}> ${PC_BIN_DIR} ${G_ARGS}
    DEPENDS ${generator} VERBATIM)
  add_custom_target(${generator}_run DEPENDS ${outs})
  add_dependencies(pc_program_folder ${generator}_run)
endfunction()
