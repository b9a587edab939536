# tavio-capture: the show offscreen on a virtual clock, to frames, video and WAV.
tavio_tool(tavio-capture
  ${CMAKE_CURRENT_LIST_DIR}/capture/capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/media.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/replay_gl.cpp)
target_link_libraries(tavio-capture PRIVATE tavio_es2)
target_link_libraries(tavio-capture PRIVATE tavio_offline ${CMAKE_DL_LIBS})
