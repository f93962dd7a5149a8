# Settings shared by the modules that the programs load at run time.

# Hides everything in `target` but the names in the folder's exports.map (the
# version script also keeps the module's own template instances, std::thread
# state and the like, out of the dynamic symbol table), refuses undefined
# symbols at link time, and installs the module where the programs' search
# finds it: the folder of the installed modules (the build tree keeps the
# programs and modules together in bin/).
function(set_up_runtime_module target)
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  install(TARGETS ${target} LIBRARY DESTINATION ${MODULE_INSTALL_DIR})
endfunction()
