# Runs the Java host tests on a JVM with -Xcheck:jni and fails on a non-zero exit, a failed
# case, or any JNI warning in the JVM's output. In the full run the core's own log lines must
# carry the tag "main": the initialisation hook's line, and the line of a dropped callback.
execute_process(
  COMMAND ${JAVA} -Xcheck:jni -Dvk.assets=${ASSETS} -Djava.library.path=${LIBPATH} -cp ${CLASSPATH} org.vk.test.HostTests ${MODE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
message("${output}")
if(output MATCHES "WARNING")
  message(FATAL_ERROR "the JVM reported a JNI warning")
endif()
if(NOT rc EQUAL 0 OR NOT output MATCHES " passed, 0 failed")
  message(FATAL_ERROR "Java host tests failed (exit ${rc})")
endif()
if(MODE STREQUAL "full")
  foreach(line "[main] onNativeInit" "[main] nativeLogin: callback object lacks success()V; call dropped")
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "no log line \"${line}\"")
    endif()
  endforeach()
endif()
