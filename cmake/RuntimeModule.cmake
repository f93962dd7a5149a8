# Settings shared by the modules that the programs load at run time.

# Hides everything in `target` but the names in the folder's exports.map (the
# version script also keeps the module's own template instances, std::thread
# state and the like, out of the dynamic symbol table), refuses undefined
# symbols at link time, and installs the module where the programs' search
# finds it: the folder of the installed modules (the build tree keeps the
# programs and modules together in bin/).
#
# On Windows the folder's exports.def names the exports instead, and the DLL
# is called by its own name (tqjpeg.dll, not libtqjpeg.dll), as the programs
# load it.
function(set_up_runtime_module target)
  if(WIN32)
    set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.def)
    target_sources(${target} PRIVATE ${exports})
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    install(TARGETS ${target} RUNTIME DESTINATION ${MODULE_INSTALL_DIR} LIBRARY DESTINATION ${MODULE_INSTALL_DIR})
    return()
  endif()
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${exports})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  install(TARGETS ${target} LIBRARY DESTINATION ${MODULE_INSTALL_DIR})
endfunction()
