# Fuzz target over the stand-in Bink library's movie container reader.
if(TARGET binkcontainer)
    add_executable(fuzz_binkcontainer ${CMAKE_SOURCE_DIR}/tests/bink/FuzzBinkContainer.cpp)
    target_compile_options(fuzz_binkcontainer PRIVATE ${LQ_FUZZ_FLAGS})
    target_link_options(fuzz_binkcontainer PRIVATE ${LQ_FUZZ_FLAGS})
    target_link_libraries(fuzz_binkcontainer PRIVATE binkcontainer)
endif()
