# Fails the build when a source names a header by a path that climbs out of its folder: each
# layer sees only the folders of the layers below it, and such a path would get round that.
file(GLOB_RECURSE sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/match/*.h ${ROOT}/match/*.cpp
     ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
foreach(source ${sources})
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  if(climbing)
    message(FATAL_ERROR "${source}: an include reaches across the layers by path: ${climbing}")
  endif()
endforeach()
