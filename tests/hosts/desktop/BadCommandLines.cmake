# Runs vk-play with bad command lines and bad scripts: each must end with exit status 2 and a
# "vk-play:" message on standard error, never a crash or a session that runs.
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
  "--headless|--script|${WORK}/bad.vks")
foreach(case ${cases})
  string(REPLACE "|" ";" args "${case}")
  execute_process(COMMAND ${run} ${PLAY} ${args} --data ${WORK}/data
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^vk-play: ")
    message(FATAL_ERROR "vk-play ${args}: exit ${rc}, expected 2 with a message\n${err}${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message("bad command lines: ${cases}")
