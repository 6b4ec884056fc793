# Fuzz target over the AVI 2.0 check and cut-back.
if(EXISTS ${CMAKE_SOURCE_DIR}/conversion/OpenDmlCheck.cpp)
    add_executable(fuzz_opendmlcheck ${CMAKE_SOURCE_DIR}/tests/opendml/FuzzOpenDmlCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/OpenDmlCheck.cpp
                                     ${CMAKE_SOURCE_DIR}/conversion/AviFileCheck.cpp)
    target_include_directories(fuzz_opendmlcheck PRIVATE ${CMAKE_SOURCE_DIR}/conversion)
    target_compile_options(fuzz_opendmlcheck PRIVATE ${LQ_FUZZ_FLAGS})
    target_link_options(fuzz_opendmlcheck PRIVATE ${LQ_FUZZ_FLAGS})
endif()
