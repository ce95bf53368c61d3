# Sanitizer builds: ASan+UBSan (PC_SANITIZE), TSan (PC_TSAN) or the fuzz tree (PC_FUZZ: ASan+UBSan with
# libFuzzer's coverage; the fuzz programs themselves link -fsanitize=fuzzer), applied to the whole tree.
if((PC_SANITIZE AND PC_TSAN) OR (PC_FUZZ AND (PC_SANITIZE OR PC_TSAN)))
  message(FATAL_ERROR "PC_SANITIZE, PC_TSAN and PC_FUZZ cannot be combined")
endif()
if(PC_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PC_TSAN)
  # -O1: what ThreadSanitizer needs for useful speed, cheaper to compile than -O2.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()
