zel_fuzz(fuzz_nt_exchange
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nt_exchange.cpp
  LINK zel_relay
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_nt_exchange)
# The NTLM mechanism's one-time allocations (see fuzz_nt_exchange.lsan) are
# not reported; everything else still is. scripts/fuzz.sh uses the same file.
if(TEST fuzz_nt_exchange_corpus)
  set_property(TEST fuzz_nt_exchange_corpus APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/fuzz_nt_exchange.lsan:fast_unwind_on_malloc=0:print_suppressions=0")
endif()
