# Removes DIR with everything in it and creates it empty: each test program starts with a HOME
# that holds nothing from an earlier run.
#   cmake -DDIR=/path -P freshdir.cmake
if(NOT DIR)
  message(FATAL_ERROR "freshdir.cmake: DIR is not set")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
