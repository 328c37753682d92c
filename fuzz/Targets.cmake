# The fuzz targets, one per reader of outside input (fuzz_<name>.cpp), and
# the two ways they are built:
#   fuzz_add_targets(FUZZER)  libFuzzer executables fuzz_<name>, in the
#                             clang build configured with ENGINE_FUZZ=ON;
#   fuzz_add_targets(REPLAY)  in the test build: each target's function
#                             linked into the replay driver, run by CTest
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
  target_link_libraries(fuzz_make_corpus PRIVATE fuzz_support)

  foreach(target ${FUZZ_TARGETS})
    if(mode STREQUAL "FUZZER")
      add_executable(${target} ${FUZZ_DIR}/${target}.cpp)
      target_link_libraries(${target} PRIVATE fuzz_support)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${target}_replay ${FUZZ_DIR}/${target}.cpp ${FUZZ_DIR}/FuzzReplay.cpp)
      target_link_libraries(${target}_replay PRIVATE fuzz_support)
      add_test(NAME ${target}
        COMMAND ${target}_replay ${FUZZ_DIR}/corpus/${target} ${FUZZ_DIR}/regressions/${target})
      if(DEFINED TEST_ENVIRONMENT)
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}")
      endif()
    endif()
  endforeach()
  # The trophy client's answers are read by the game's own scripts.
  foreach(built fuzz_trophy_answer fuzz_trophy_answer_replay)
    if(TARGET ${built})
      target_link_libraries(${built} PRIVATE game)
    endif()
  endforeach()
endfunction()
