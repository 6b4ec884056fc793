# Fuzz target over the AVI 2.0 check and cut-back.
lq_add_fuzz_target(fuzz_opendmlcheck ${CMAKE_SOURCE_DIR}/tests/opendml/FuzzOpenDmlCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/OpenDmlCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/AviFileCheck.cpp)
target_include_directories(fuzz_opendmlcheck PRIVATE ${CMAKE_SOURCE_DIR}/conversion)
