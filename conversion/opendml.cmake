# The AVI 2.0 (OpenDML) writer and its check: portable, built in both trees.
if(LQ_FUZZ)
    return()
endif()
add_library(lumerin_opendml STATIC ${CMAKE_CURRENT_LIST_DIR}/OpenDmlWriter.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/OpenDmlCheck.cpp ${CMAKE_CURRENT_LIST_DIR}/AviChoice.cpp)
target_include_directories(lumerin_opendml PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/player)
# The conversion's arithmetic (frame sizes, rates, the AVI file interface's limit).
target_link_libraries(lumerin_opendml PUBLIC lumerin_logic)
