# Fuzz target over the stand-in Bink library's movie container reader.
if(TARGET binkcontainer)
    lq_add_fuzz_target(fuzz_binkcontainer ${CMAKE_SOURCE_DIR}/tests/bink/FuzzBinkContainer.cpp)
    target_link_libraries(fuzz_binkcontainer PRIVATE binkcontainer)
endif()
