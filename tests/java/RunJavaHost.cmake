# Runs the Java host tests on a JVM with -Xcheck:jni and fails on a non-zero exit, a failed
# case, or any JNI warning in the JVM's output.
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
