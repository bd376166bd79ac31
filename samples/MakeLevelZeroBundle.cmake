# The sample bundle with the scene loader off, so level0 stays loaded for the whole run (its
# animated lamps, and the chase in its arena, which needs level0's navigation mesh). Written from
# the sample description with the sample-data tool, beside the metadata file of the sample bundle.
file(READ ${DESCRIPTION} _description)
include(${CMAKE_CURRENT_LIST_DIR}/WriteSampleBundle.cmake)
replace_once("    m_Name = Scene Loader\n    m_IsActive = true\n" "    m_Name = Scene Loader\n    m_IsActive = false\n")
write_sample_bundle("${_description}")
