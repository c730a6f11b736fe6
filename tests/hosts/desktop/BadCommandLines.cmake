# Runs vk-play with bad command lines and bad scripts: each must end with exit status 2 and a
# "vk-play:" message on standard error, never a crash or a session that runs. Then without a
# display (none, and one that is not there): exit status 3 and its message, never a window that
# runs unseen until killed (the time limit only bounds a broken run; nothing waits for it).
#   cmake -DPLAY=vk-play -DWORK=DIR -P BadCommandLines.cmake
# VK_TEST_EMULATOR: the command that runs vk-play in a cross build (qemu-user), else empty.
separate_arguments(run UNIX_COMMAND "$ENV{VK_TEST_EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/folder)
file(WRITE ${WORK}/bad.vks "wait 1\nfly away\n")
set(cases
  "--size|0x0"
  "--size|99999x99999"
  "--size|wide"
  "--size"
  "--backend"
  "--phone|1"
  "--frobnicate"
  "--headless|--script|${WORK}/missing.vks"
  "--headless|--script|${WORK}/folder"
  "--headless|--script|${WORK}/bad.vks"
  "--headless|--assets|${WORK}/no-such-assets"
  "--headless|--assets|${WORK}/folder")
foreach(case ${cases})
  string(REPLACE "|" ";" args "${case}")
  execute_process(COMMAND ${run} ${PLAY} ${args} --data ${WORK}/data
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^vk-play: ")
    message(FATAL_ERROR "vk-play ${args}: exit ${rc}, expected 2 with a message\n${err}${out}")
  endif()
endforeach()
# A mistyped content folder is named.
foreach(folder no-such-assets folder)
  execute_process(COMMAND ${run} ${PLAY} --headless --assets ${WORK}/${folder} --data ${WORK}/data
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
  if(NOT err MATCHES "assets folder ${WORK}/${folder} ")
    message(FATAL_ERROR "vk-play --assets ${WORK}/${folder}: the message does not name the folder\n${err}")
  endif()
endforeach()

foreach(display unset :65000)
  if(display STREQUAL "unset")
    set(environment --unset=DISPLAY)
  else()
    set(environment DISPLAY=${display})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                          ${run} ${PLAY} --data ${WORK}/data
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 30)
  if(NOT rc EQUAL 3 OR NOT err MATCHES "vk-play: no window could be opened")
    message(FATAL_ERROR "vk-play with DISPLAY ${display}: exit ${rc}, expected 3 with a message\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message("bad command lines: ${cases}; no display: exit 3")
