# The JAM decoder's fuzz targets: fuzz_jam (a whole file in memory) and fuzz_jam_frame (the frame
# decoder against the plain loop). Seeds come from mkjam at build time.
if(TARGET jamdecoder)
    set(jam_tests ${CMAKE_SOURCE_DIR}/tests/decoder)
    foreach(target fuzz_jam fuzz_jam_frame)
        lq_add_fuzz_target(${target} ${jam_tests}/${target}.cpp)
        target_include_directories(${target} PRIVATE ${jam_tests})
        target_link_libraries(${target} PRIVATE jamdecoder)
    endforeach()

    if(TARGET mkjam)
        set(jam_seeds ${CMAKE_BINARY_DIR}/seeds/fuzz_jam)
        set(seed_files)
        foreach(seed "self;--mode;self;--width;16;--height;8;--frames;3;--palette-every;2"
                     "prev;--mode;prev;--width;20;--height;6;--frames;4"
                     "auto;--width;24;--height;12;--frames;5;--palette-every;3"
                     "nopal;--no-palette;--width;9;--height;5;--frames;2"
                     "wide;--width;80;--height;30;--frames;2;--seed;3")
            list(POP_FRONT seed name)
            add_custom_command(OUTPUT ${jam_seeds}/${name}.jam
                               COMMAND ${CMAKE_COMMAND} -E make_directory ${jam_seeds}
                               COMMAND mkjam ${seed} ${jam_seeds}/${name}.jam
                               DEPENDS mkjam VERBATIM)
            list(APPEND seed_files ${jam_seeds}/${name}.jam)
        endforeach()
        add_custom_target(fuzz_jam_seeds ALL DEPENDS ${seed_files})
    endif()
endif()
