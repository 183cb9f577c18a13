if(TARGET zelgate_messages)
  zel_fuzz(fuzz_core_soap_answer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_core_soap_answer.cpp
    LINK zelgate_messages
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_core_soap_answer)
endif()
