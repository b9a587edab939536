# tavio-model: OBJ/MTL import, dump export, model listings and pictures. It links
# only the model code and the drawing it needs, not the show's library, because
# that library embeds the dumps that this tool makes.
add_executable(tavio-model ${CMAKE_CURRENT_LIST_DIR}/tavio-model.cpp
  ${CMAKE_SOURCE_DIR}/src/models/render.cpp ${CMAKE_SOURCE_DIR}/src/models/picture.cpp)
target_link_libraries(tavio-model PRIVATE tavio_modelio_write tavio_offline tavio_version m)
set_target_properties(tavio-model PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS tavio-model RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The generator of the figures' OBJ/MTL sources in data/ (run by hand: make-figures data).
add_executable(make-figures ${CMAKE_CURRENT_LIST_DIR}/make-figures.cpp)
set_target_properties(make-figures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
