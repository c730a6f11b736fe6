# The frame handoff test: vk-play (headless, fresh data folder) takes a screenshot of the scene,
# then FrameTests on a JVM with -Xcheck:jni compares libvkcore's handed-over frame with it.
# Fails on a non-zero exit, a failed case or any JNI warning. vk-play runs with --hud host: the
# library's frame carries no HUD (that is its host's to put up), and the host's stand-ins draw
# nothing in a logged-out, idle session, so both pictures show the scene alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${VKPLAY} --headless --hud host --size 414x736 --data ${WORK}/data --out ${WORK}/out --script ${SCRIPT}
  OUTPUT_VARIABLE play_out ERROR_VARIABLE play_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/out/village.png)
  message(FATAL_ERROR "vk-play did not take the screenshot (exit ${rc}):\n${play_out}")
endif()
execute_process(
  COMMAND ${JAVA} -Xcheck:jni -Djava.awt.headless=true -Dvk.assets=${ASSETS} -Djava.library.path=${LIBPATH}
          -cp ${CLASSPATH} org.vk.test.FrameTests ${WORK}/out/village.png 31
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
message("${output}")
if(output MATCHES "WARNING")
  message(FATAL_ERROR "the JVM reported a JNI warning")
endif()
if(NOT rc EQUAL 0 OR NOT output MATCHES " passed, 0 failed")
  message(FATAL_ERROR "frame tests failed (exit ${rc})")
endif()
