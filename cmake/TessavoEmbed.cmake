# Turns a file into a C++ source holding its bytes, regenerated when the file changes.
#   tessavo_embed(OUTPUT_VAR symbol file)
# defines `extern const unsigned char symbol[]` and `extern const std::size_t symbol_size`.
set(TESSAVO_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake")

function(tessavo_embed out_var symbol input)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${TESSAVO_EMBED_SCRIPT}"
    DEPENDS "${input}" "${TESSAVO_EMBED_SCRIPT}"
    COMMENT "Embedding ${input} as ${symbol}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
