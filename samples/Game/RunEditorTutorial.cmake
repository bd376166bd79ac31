# Runs the player headless on a copy of the game bundle (${BUNDLE}) with the build
# editor's probe added (build_probe_bundle of GameRuns.cmake), through its tutorial (${SCRIPT}):
# the tutorial's steps set their animator flags and hide their panels without an error, and
# the editor ends in edit mode, where the probe logs the empty build (its last line, the
# event the run ends on).
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
file(REMOVE_RECURSE ${WORK})
build_probe_bundle(${WORK}/Bundle)
run_until_done(_out 1 "BuildProbe: 4 Connector (0.00000, 1.00000, -0.50000) (-0.0000, 180.0000, 0.0000)" ${PLAYER}
               --bundle ${WORK}/Bundle --device ${DEVICE} --sandbox ${WORK}/sandbox --headless --script ${SCRIPT} --frames 80)
string(FIND "${_out}" "BuildProbe: build 5\n" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "the editor never reached edit mode after the tutorial")
endif()
