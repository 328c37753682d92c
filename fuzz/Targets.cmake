# The fuzz targets, one per reader of outside input (fuzz_<name>.cpp), and
# the two ways they are built:
#   fuzz_add_targets(FUZZER)  libFuzzer executables fuzz_<name>, in the
#                             clang build configured with ENGINE_FUZZ=ON;
#   fuzz_add_targets(REPLAY)  in the test build: every target's functions,
#                             renamed, linked into the one replay program
#                             fuzz_replay, which CTest runs once a target
#                             (test fuzz_<name>) over the target's seed
#                             corpus and kept regressions.
# Both builds also make fuzz_make_corpus, the seed corpus generator.
set(FUZZ_TARGETS
  fuzz_data_file fuzz_save fuzz_value_stream fuzz_csv fuzz_ini fuzz_zip fuzz_command_line fuzz_defaults
  fuzz_http_headers fuzz_panel_answers fuzz_image_decode fuzz_jpeg fuzz_gif fuzz_bmp fuzz_background fuzz_font
  fuzz_gamepad_mapping fuzz_input_record fuzz_json fuzz_ds_text fuzz_achievement_cache fuzz_language
  fuzz_secure_map fuzz_wav fuzz_audio_group fuzz_ogg fuzz_mp3
  fuzz_highscore
  fuzz_bitmap_stream fuzz_sprite_stream
  fuzz_bytecode fuzz_debug_file fuzz_model_text
  fuzz_physics_calls fuzz_network_stream fuzz_network_reliable
  fuzz_skeleton_json_tree fuzz_skeleton_atlas fuzz_skeleton_json
  fuzz_room_layers fuzz_vector_sprite
  fuzz_trophy_answer
  fuzz_js_number_text
  fuzz_debug_packet fuzz_js_regexp fuzz_js_json fuzz_skeleton_sprite
  fuzz_text_file fuzz_buffer_read fuzz_outline_font fuzz_dev_package fuzz_environment)
set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(fuzz_add_targets mode)
  add_library(fuzz_support STATIC ${FUZZ_DIR}/FuzzSupport.cpp ${FUZZ_DIR}/FuzzGame.cpp)
  target_include_directories(fuzz_support PUBLIC ${FUZZ_DIR})
  target_link_libraries(fuzz_support PUBLIC engine chunk_writers)

  add_executable(fuzz_make_corpus ${FUZZ_DIR}/MakeCorpus.cpp)
  # The zip seed is made with libzip, which the engine opens only at run time.
  target_link_libraries(fuzz_make_corpus PRIVATE fuzz_support PkgConfig::ZIP)

  if(mode STREQUAL "FUZZER")
    foreach(target ${FUZZ_TARGETS})
      add_executable(${target} ${FUZZ_DIR}/${target}.cpp)
      target_link_libraries(${target} PRIVATE fuzz_support)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
  else()
    # One program for every target: a link of the engine costs far more
    # than a target's own code. Each target's two entry points are renamed
    # after it, and a generated table lists them.
    set(table ${CMAKE_CURRENT_BINARY_DIR}/FuzzReplayTargets.cpp)
    set(declarations "")
    set(rows "")
    foreach(target ${FUZZ_TARGETS})
      set_source_files_properties(${FUZZ_DIR}/${target}.cpp PROPERTIES COMPILE_DEFINITIONS
        "LLVMFuzzerTestOneInput=FuzzOne_${target};LLVMFuzzerInitialize=FuzzInit_${target}")
      string(APPEND declarations
        "extern \"C\" int FuzzOne_${target}(const uint8_t*, size_t);\n"
        "extern \"C\" __attribute__((weak)) int FuzzInit_${target}(int*, char***);\n")
      string(APPEND rows "    {\"${target}\", FuzzOne_${target}, FuzzInit_${target}},\n")
    endforeach()
    file(CONFIGURE OUTPUT ${table} CONTENT "// Written by fuzz/Targets.cmake.
#include \"FuzzReplayTargets.h\"

${declarations}
const SFuzzReplayTarget kFuzzReplayTargets[] = {
${rows}};
const size_t kFuzzReplayTargetCount = sizeof kFuzzReplayTargets / sizeof kFuzzReplayTargets[0];
" @ONLY)
    list(TRANSFORM FUZZ_TARGETS PREPEND ${FUZZ_DIR}/ OUTPUT_VARIABLE target_sources)
    list(TRANSFORM target_sources APPEND .cpp)
    add_executable(fuzz_replay ${FUZZ_DIR}/FuzzReplay.cpp ${table} ${target_sources})
    target_link_libraries(fuzz_replay PRIVATE fuzz_support game)
    foreach(target ${FUZZ_TARGETS})
      add_test(NAME ${target}
        COMMAND fuzz_replay ${target} ${FUZZ_DIR}/corpus/${target} ${FUZZ_DIR}/regressions/${target})
      if(DEFINED TEST_ENVIRONMENT)
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}")
      endif()
    endforeach()
  endif()
  # The trophy client's answers are read by the game's own scripts.
  foreach(built fuzz_trophy_answer)
    if(TARGET ${built})
      target_link_libraries(${built} PRIVATE game)
    endif()
  endforeach()
endfunction()
