# Builds and runs a small consumer of the library in three ways: find_package(corvin) from an
# installed prefix, find_package(corvin) from the build tree, and add_subdirectory of the source
# tree (which must bring in the library alone).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
# The C++ package only: the Python component installs into the interpreter's site-packages, not
# under the prefix.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG}
  --component Unspecified RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
foreach(f include/corvin/core.hpp include/corvin/read.hpp bin/varnox bin/corvin-dist)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

function(consumer name)
  set(dir ${WORK_DIR}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir}
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: configuring the consumer failed: ${log}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} --target consumer
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: building the consumer failed: ${log}")
  endif()
  execute_process(COMMAND ${dir}/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "3 taxa, D(1,3) = 0.5\n")
    message(FATAL_ERROR "${name}: the consumer ran badly: ${rc}: ${out}")
  endif()
endfunction()

consumer(installed -DCMAKE_PREFIX_PATH=${prefix})
consumer(build-tree -Dcorvin_DIR=${BUILD_DIR})
consumer(subdirectory -DCORVIN_SOURCE=${PROJECT_SOURCE})
