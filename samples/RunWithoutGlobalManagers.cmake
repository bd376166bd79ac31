# A bundle whose Data folder holds only the metadata file: start-up stops at the global
# managers check with its two lines and exit code 1.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectPlayerOutput.cmake)
file(REMOVE_RECURSE ${BUNDLE})
file(MAKE_DIRECTORY ${BUNDLE}/Data/Managed)
file(COPY ${METADATA} DESTINATION ${BUNDLE}/Data/Managed)
expect_player_output(${BUNDLE} 1 1 "No GlobalGameManagers file was found, quitting player!\n   engine intialization failed")
