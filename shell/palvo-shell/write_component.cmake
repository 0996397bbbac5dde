# Writes the IBus component file: cmake -DPROGRAM=<built palvo-shell> -DEXEC=<installed path> -DOUTPUT=<file> -P
execute_process(COMMAND "${PROGRAM}" --component-xml --exec "${EXEC} --ibus" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "palvo-shell --component-xml failed: ${status}")
endif()
