# tavio-song: checks, describes and renders song files (or the embedded song) to WAV.
tavio_tool(tavio-song ${CMAKE_CURRENT_LIST_DIR}/tavio-song.cpp)
target_link_libraries(tavio-song PRIVATE tavio_output)
