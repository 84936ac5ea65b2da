# Re-runs a reference generator and compares its output with the committed
# fixture byte for byte. Exits with 77 (skipped) when numpy or scipy is missing.
execute_process(COMMAND ${PY} -c "import numpy, scipy" RESULT_VARIABLE have)
if(NOT have EQUAL 0)
  message("numpy/scipy missing: skipped")
  cmake_language(EXIT 77)
endif()
# Into a fresh folder of this run beside OUT, so that two runs at the same
# time never compare a file the other is writing; removed when it matches.
get_filename_component(outdir "${OUT}" DIRECTORY)
get_filename_component(outname "${OUT}" NAME)
file(MAKE_DIRECTORY "${outdir}")
execute_process(COMMAND mktemp -d "${outdir}/run-XXXXXX" OUTPUT_VARIABLE rundir
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(OUT "${rundir}/${outname}")
# The configured folder of the real recordings (OVN_DATA_DIR in CMake).
execute_process(COMMAND ${CMAKE_COMMAND} -E env "OVN_DATA_DIR=${DATA}" ${PY} ${SCRIPT} ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${SCRIPT}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${FIXTURE} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from the committed ${FIXTURE}")
endif()
file(REMOVE_RECURSE "${rundir}")
