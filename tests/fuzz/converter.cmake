# Fuzz target over the check and cut-back of AVI files judged from their own bytes.
lq_add_fuzz_target(fuzz_avifilecheck ${CMAKE_SOURCE_DIR}/tests/converter/FuzzAviFileCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/AviFileCheck.cpp)
target_include_directories(fuzz_avifilecheck PRIVATE ${CMAKE_SOURCE_DIR}/conversion)
