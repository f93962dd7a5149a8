# Sanitizer builds only: programs that load the run-time modules are linked
# against the libraries those modules use, so that the libraries are loaded at
# start-up and their thread-local data lies in the static TLS block.
#
# Loaded later with a module, such a library's thread-local block is a small
# malloc'd chunk found through __tls_get_addr. GCC 12's sanitizer runtime takes
# a chunk that starts 16 bytes past a page boundary for a block of glibc 2.19
# and reads the 16 bytes before it as that block's header (fixed in LLVM 17);
# at exit LeakSanitizer's tracer then scans the bogus range it read and dies
# ("Tracer caught signal 11"). libjpeg-turbo's per-thread SIMD flag on the
# main thread is one such block, and where the heap puts it is luck.
include_guard(GLOBAL)

if(ATOMFIX_SANITIZE AND NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MODULE_LIBRARIES QUIET libavformat libavcodec libswscale libavutil libjpeg)
endif()

function(load_module_libraries_at_start target)
  if(NOT ATOMFIX_SANITIZE OR WIN32 OR NOT MODULE_LIBRARIES_FOUND)
    return()
  endif()
  # --no-as-needed: nothing in the program calls them, and they must still load.
  target_link_directories(${target} PRIVATE ${MODULE_LIBRARIES_LIBRARY_DIRS})
  target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ${MODULE_LIBRARIES_LIBRARIES}
                        -Wl,--as-needed)
endfunction()
