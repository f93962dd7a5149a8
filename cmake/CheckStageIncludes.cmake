# Fails when a file of one atomfix stage includes a header of a later stage
# or of the program around the stages (atomfix/*.h), and touches STAMP when
# none does:
#   cmake -DFOLDER=<the stage's folder> -DLATER=<later stages, comma-separated>
#         -DSTAMP=<file> -P CheckStageIncludes.cmake
# Each stage is built from what the stages before it give; an include of a
# later one would tie the order into a knot that no link error shows while
# the libraries are static.
file(GLOB files "${FOLDER}/*.h" "${FOLDER}/*.cpp")
string(REPLACE "," ";" later "${LATER}")
set(faults "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"atomfix/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    set(refused FALSE)
    if(included MATCHES "^atomfix/[^/]+$")
      set(refused TRUE)
    endif()
    foreach(stage IN LISTS later)
      if(included MATCHES "^atomfix/${stage}/")
        set(refused TRUE)
      endif()
    endforeach()
    if(refused)
      string(APPEND faults "\n  ${file} includes ${included}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A stage of atomfix includes a later one:${faults}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
