# The sample bundle with the Scene Loader off, so level0 stays for the whole run (the chase
# in its arena needs level0's navigation mesh). Written from the sample description with the
# sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)

replace_once("    m_Name = Scene Loader\n    m_IsActive = true\n" "    m_Name = Scene Loader\n    m_IsActive = false\n")
write_sample_bundle("${_description}")
