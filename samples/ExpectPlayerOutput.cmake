# expect_player_output(BUNDLE FRAMES CODE TEXT): runs the player headless on BUNDLE for
# FRAMES frames, shows its output and fails unless it exits with CODE and says TEXT.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExpectCommandOutput.cmake)
function(expect_player_output bundle frames code text)
    expect_command_output(${code} "${text}" ${PLAYER} --bundle ${bundle} --headless --frames ${frames})
endfunction()
