# Fuzz target over the check and cut-back of AVI files judged from their own bytes.
if(EXISTS ${CMAKE_SOURCE_DIR}/conversion/AviFileCheck.cpp)
    add_executable(fuzz_avifilecheck ${CMAKE_SOURCE_DIR}/tests/converter/FuzzAviFileCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/AviFileCheck.cpp)
    target_include_directories(fuzz_avifilecheck PRIVATE ${CMAKE_SOURCE_DIR}/conversion)
    target_compile_options(fuzz_avifilecheck PRIVATE ${LQ_FUZZ_FLAGS})
    target_link_options(fuzz_avifilecheck PRIVATE ${LQ_FUZZ_FLAGS})
endif()
