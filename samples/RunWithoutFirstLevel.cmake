# The sample bundle without "level0": the player still runs its frames on an empty world,
# and says which file it could not load.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectPlayerOutput.cmake)
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE})
file(COPY ${SAMPLE}/Data DESTINATION ${BUNDLE} PATTERN level0 EXCLUDE)
expect_player_output(${BUNDLE} 2 0 "Unknown error occurred while loading 'level0'.")
