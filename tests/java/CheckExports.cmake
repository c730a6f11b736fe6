# libvkcore.so must export exactly JNI_OnLoad, the nine GameController natives and the engine
# driver's natives: nothing of the core, the engine or the standard library leaks out.
set(expected
  JNI_OnLoad
  Java_com_qz_game_vk_core_GameController_nativeDoFertilization
  Java_com_qz_game_vk_core_GameController_nativeDoResumptionIntegral
  Java_com_qz_game_vk_core_GameController_nativeGetAppVersion
  Java_com_qz_game_vk_core_GameController_nativeGetNotice
  Java_com_qz_game_vk_core_GameController_nativeGetUserToken
  Java_com_qz_game_vk_core_GameController_nativeIsLogin
  Java_com_qz_game_vk_core_GameController_nativeLogin
  Java_com_qz_game_vk_core_GameController_nativeLoginOut
  Java_com_qz_game_vk_core_GameController_nativeUpdateAccount
  Java_org_vk_engine_EngineDriver_nativeGlobalRefCount
  Java_org_vk_engine_EngineDriver_nativeHandOffFrame
  Java_org_vk_engine_EngineDriver_nativeHandOffFrameBuffer
  Java_org_vk_engine_EngineDriver_nativeResize
  Java_org_vk_engine_EngineDriver_nativeIsAnimating
  Java_org_vk_engine_EngineDriver_nativePause
  Java_org_vk_engine_EngineDriver_nativeResume
  Java_org_vk_engine_EngineDriver_nativeStart
  Java_org_vk_engine_EngineDriver_nativeStep
  Java_org_vk_engine_EngineDriver_nativeTouches)
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\nexpected: ${expected}\nexported: ${exported}")
endif()
message("exports ok: ${exported}")
