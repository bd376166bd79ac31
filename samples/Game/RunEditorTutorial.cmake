# Runs the player headless on the editor bundle (${BUNDLE}) through its tutorial (${SCRIPT}):
# the tutorial's steps set their animator flags and hide their panels without an error, and
# the editor ends in edit mode, where the probe logs the empty build (its last line, the
# event the run ends on).
include(${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake)
skip_if_bundle_incomplete(${BUNDLE})
file(REMOVE_RECURSE ${WORK})
run_until_done(_out 1 "BuildProbe: 4 Connector (0.00000, 1.00000, -0.50000) (-0.0000, 180.0000, 0.0000)" ${PLAYER}
               --bundle ${BUNDLE} --device ${DEVICE} --sandbox ${WORK}/sandbox --headless --script ${SCRIPT} --frames 80)
string(FIND "${_out}" "BuildProbe: build 5\n" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "the editor never reached edit mode after the tutorial")
endif()
