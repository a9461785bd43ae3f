# Assembles a show folder around a packed show and a player:
#   cmake -DSHOW=<show.tesshow> -DPLAYER=<player executable> [-DWRAPPER=<video wrapper library>]
#         -DFOLDER=<where/NAME.app> -P AssembleShowFolder.cmake
# which makes
#   NAME.app/NAME                                              a launcher passing its arguments on
#   NAME.app/Contents/Resources/slideshow.dat                  the show
#   NAME.app/Contents/Resources/viewer.app/Contents/Linux/     the player
#   NAME.app/Contents/Resources/viewer.app/Contents/Resources/ the video wrapper library
# The player finds its show folder from its own path with links resolved, so it is copied, never
# linked. The folder is built beside its place and moved there whole.
foreach(_required SHOW PLAYER FOLDER)
  if(NOT DEFINED ${_required} OR "${${_required}}" STREQUAL "")
    message(FATAL_ERROR "AssembleShowFolder: ${_required} is not given")
  endif()
endforeach()
foreach(_input SHOW PLAYER WRAPPER)
  if(DEFINED ${_input} AND NOT "${${_input}}" STREQUAL "" AND NOT EXISTS "${${_input}}")
    message(FATAL_ERROR "AssembleShowFolder: ${_input} ${${_input}} does not exist")
  endif()
endforeach()

get_filename_component(_name "${FOLDER}" NAME_WE)
get_filename_component(_player_name "${PLAYER}" NAME)
set(_work "${FOLDER}.part")
set(_resources "${_work}/Contents/Resources")
set(_viewer "${_resources}/viewer.app/Contents")
set(_executable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                WORLD_EXECUTE)

file(REMOVE_RECURSE "${_work}")
file(MAKE_DIRECTORY "${_viewer}/Linux" "${_viewer}/Resources")
# COPY_FILE reads through links and writes a new file.
file(COPY_FILE "${SHOW}" "${_resources}/slideshow.dat")
file(COPY_FILE "${PLAYER}" "${_viewer}/Linux/${_player_name}")
file(CHMOD "${_viewer}/Linux/${_player_name}" PERMISSIONS ${_executable})
if(DEFINED WRAPPER AND NOT "${WRAPPER}" STREQUAL "")
  get_filename_component(_wrapper_name "${WRAPPER}" NAME)
  file(COPY_FILE "${WRAPPER}" "${_viewer}/Resources/${_wrapper_name}")
endif()
file(WRITE "${_work}/${_name}"
"#!/bin/sh
# Plays the show of this folder with the player inside it.
here=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd -P) || exit 1
exec \"$here/Contents/Resources/viewer.app/Contents/Linux/${_player_name}\" \"$@\"
")
file(CHMOD "${_work}/${_name}" PERMISSIONS ${_executable})

file(REMOVE_RECURSE "${FOLDER}")
file(RENAME "${_work}" "${FOLDER}")
