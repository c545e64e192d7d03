cmake_minimum_required(VERSION 3.20)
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

# The runner's rooms, from the bottom (ROOMS, a list): a source may include the headers of its own
# room and of the rooms below it. The build would fail on such an include anyway (each room sees
# only the folders of the rooms it links); this names the rule broken.
string(REPLACE " " ";" rooms "${ROOMS}")
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT}/match ${ROOT}/match/*)
foreach(folder ${folders})
  if(IS_DIRECTORY ${ROOT}/match/${folder} AND NOT folder IN_LIST rooms)
    message(FATAL_ERROR "match/${folder} is no room of the runner: add it to VESK_MATCH_ROOMS")
  endif()
endforeach()
set(level 0)
foreach(room ${rooms})
  file(GLOB headers RELATIVE ${ROOT}/match/${room} ${ROOT}/match/${room}/*.h)
  foreach(header ${headers})
    set(room_of_${header} ${room})
    set(level_of_${header} ${level})
  endforeach()
  set(level_of_room_${room} ${level})
  math(EXPR level "${level} + 1")
endforeach()
foreach(room ${rooms})
  file(GLOB room_sources ${ROOT}/match/${room}/*.h ${ROOT}/match/${room}/*.cpp)
  foreach(source ${room_sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(DEFINED level_of_${header} AND level_of_${header} GREATER level_of_room_${room})
        message(FATAL_ERROR "${source}: room ${room} includes ${header} of room "
                            "${room_of_${header}}, which is above it (the rooms, from the bottom: "
                            "${rooms})")
      endif()
    endforeach()
  endforeach()
endforeach()
